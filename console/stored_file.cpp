// The grades file's one decision and its acts, in the order they are taken on every platform.
#include "platform.hpp"

namespace console::platform {

bool StoredFile::open(const char* name, int& reason) {
    name_ = name;
    if (choose(name) == Way::replace) {
        const Beside made = create_replacement(reason);
        if (made == Beside::ready) {
            return true;
        }
        abandon();
        if (made == Beside::failed) {
            return false;
        }
    }
    reason = open_in_place(name);
    return reason == 0;
}

}  // namespace console::platform
