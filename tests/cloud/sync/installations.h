#pragma once
// The installations of a multi-installation test: users made on one project
// of the double, each with a data folder of its own signed in as that user.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "models/result.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::test {

inline SeedUser seed_user(std::string email, UserRole role, std::string full_name) {
    SeedUser u;
    u.email = std::move(email);
    u.role = role;
    u.full_name = std::move(full_name);
    return u;
}

// Each data folder makes itself the current one while it lives and gives
// the previous one back when it goes, so they go newest first.
class Installations {
public:
    Installations() = default;
    Installations(Installations&&) = default;
    Installations& operator=(Installations&&) = delete;
    ~Installations() {
        while (!dirs_.empty()) dirs_.pop_back();
    }
    const std::filesystem::path& operator[](std::size_t i) const { return roots_[i]; }
    const SeededUser& user(std::size_t i) const { return seeded_.users[i]; }

    // Seeds `users` on `project`, then makes one folder per user, in order,
    // each signed in (under its role and the name of `names` at its place)
    // while it is the current folder.
    static Result<Installations> signed_in(const CloudProject& project, const std::vector<SeedUser>& users,
                                           const std::vector<std::string>& names) {
        if (names.size() != users.size()) return fail("một tên đăng nhập cho mỗi người dùng");
        Installations out;
        out.seeded_ = ZTRY(project.seed(users));
        for (std::size_t i = 0; i < users.size(); ++i) {
            out.dirs_.push_back(std::make_unique<TempDataDir>());
            out.roots_.push_back(out.dirs_.back()->root());
            ZTRY(project.sign_in(out.seeded_.users[i], users[i].role, names[i]));
        }
        return out;
    }

    // Seeds one user and makes `count` folders each signed in as that user:
    // one staff member on an office PC and a laptop.
    static Result<Installations> one_user_on(const CloudProject& project, const SeedUser& user,
                                             const std::string& name, std::size_t count) {
        Installations out;
        out.seeded_ = ZTRY(project.seed({user}));
        for (std::size_t i = 0; i < count; ++i) {
            out.dirs_.push_back(std::make_unique<TempDataDir>());
            out.roots_.push_back(out.dirs_.back()->root());
            ZTRY(project.sign_in(out.seeded_.users[0], user.role, name));
        }
        return out;
    }

private:
    Seeded seeded_;
    std::vector<std::unique_ptr<TempDataDir>> dirs_;
    std::vector<std::filesystem::path> roots_;
};

}  // namespace zarem::test
