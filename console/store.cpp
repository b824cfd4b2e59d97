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
        int reason = 0;
        if (!file.open(name, reason)) {
            return {reason};
        }
        Output out(file);
        fill(out);
        out.flush();
        if (out.error() != 0) {
            return {out.error()};
        }
        switch (file.keep(reason)) {
            case platform::StoredFile::Kept::whole:
                return {};
            case platform::StoredFile::Kept::unconfirmed:
                return {reason, true};
            case platform::StoredFile::Kept::failed:
                break;
        }
        return {reason};
    } catch (const std::bad_alloc&) {
        return {ENOMEM};  // the new file is removed on the way out
    }
}

}  // namespace console
