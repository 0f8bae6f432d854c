#pragma once
// One listener told of every committed write on any connection: the window
// refreshes what counts documents (the sidebar's badges) after any write,
// whichever screen or background task made it, instead of each write having
// to remember to ask.
#include <functional>

namespace zarem::db {

// Runs on the writing thread while its transaction commits (the database
// lock held): it must only hand the news on (post a queued call), never read
// or write the database itself. An empty function removes the listener.
void set_write_commit_listener(std::function<void()> listener);

// Calls the listener, if any (the connections' commit hook).
void notify_write_committed();

}  // namespace zarem::db
