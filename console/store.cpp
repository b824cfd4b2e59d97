// The file a program stores whole (Tarvelo's grades), and the advice for the block its records
// are gathered in: a library of its own, linked by the programs that store a file.
#include <cerrno>
#include <new>

#include "console.hpp"
#include "platform.hpp"

namespace console {

void will_fill(void* data, std::size_t size) {
    platform::will_fill(data, size);
}

Stored store(const char* program, const char* name, const std::function<void(Output&)>& fill) {
    detail::standard_output.flush();
    try {
        platform::StoredFile file;
        file.on_wait = [program, name] {
            complain(program, "esperando a que otro programa termine de usar %s", name);
        };
        if (const Reason opened = file.open(name); opened.failed()) {
            return {opened.code()};
        }
        Output out(file);
        fill(out);
        out.flush();
        if (out.error() != 0) {
            return {out.error()};
        }
        const platform::StoredFile::Kept kept = file.keep();
        return {kept.reason.code(), kept.unconfirmed};
    } catch (const std::bad_alloc&) {
        return {ENOMEM};  // the new file is removed on the way out
    }
}

}  // namespace console
