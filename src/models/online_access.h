#pragma once
// What the storage layer needs to know of the cloud session before a write
// that would be pushed by the next sync: is the program Online, and is
// someone signed in. The caller reads it from the session as it stands when
// the write starts (after any file dialog), so storage never reads the
// session file itself.
namespace zarem {

struct OnlineAccess {
    bool online = false;
    bool signed_in = false;
};

}  // namespace zarem
