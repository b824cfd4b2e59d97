// The grades file's one decision and its acts, in the order they are taken on every platform.
#include "platform.hpp"

namespace console::platform {

Reason StoredFile::open(const char* name) {
    name_ = name;
    way_ = choose(name);
    if (way_ == Way::replace) {
        const Reason made = create_replacement();
        if (!made.failed() && way_ == Way::replace) {
            return made;
        }
        abandon();
        if (made.failed()) {
            return made;
        }
    }
    return open_in_place(name);
}

}  // namespace console::platform
