// Finding and installing the typesetter: the process runner, the archive
// reader, and the whole installer against a loopback HTTP server started by
// the test (bounded in requests and time), with archives built here and the
// digests passed in through the configuration.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "export/pdf/process_runner.h"
#include "export/pdf/typst_provision.h"
#include "support/test_support.h"
#include "zarem_source_dir.h"

namespace zarem {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Copies the whole stream buffer in binary mode, so bytes compare exactly. A file that cannot be
// opened gives an empty string rather than an exception, which then shows up as a mismatch against
// the expected content.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary that dies at the end of its statement, so the bytes are flushed and
// the file closed before the permissions change. That matters for the scripts written here: Linux
// refuses to execute a file that is still open for writing. The default is 0700, and tests that
// install a program pass 0755.
void write_file(const fs::path& p, const std::string& bytes, fs::perms perms = fs::perms::owner_all) {
    std::ofstream(p, std::ios::binary) << bytes;
    fs::permissions(p, perms);
}

// ---- a tiny HTTP/1.1 server on 127.0.0.1 ------------------------------------

class LoopbackServer {
public:
    // An aggregate whose member order is relied on: tests write {200, archive} or {status, served,
    // stall}, and handle() builds Route{404, "not found"}. Reordering the fields would break those
    // initialisers.
    struct Route {
        int status = 200;
        std::string body;
        bool stall = false;  // send the headers and a few bytes, then nothing
    };

    // Binds and listens before returning, so url() is usable at once and an early client waits in
    // the backlog until serve() accepts it. Whichever limit is reached first, the request count or
    // the lifetime, ends the serving thread.
    explicit LoopbackServer(std::map<std::string, Route> routes, int max_requests = 8,
                            std::chrono::seconds lifetime = 20s)
        : routes_(std::move(routes)), max_requests_(max_requests), deadline_(std::chrono::steady_clock::now() + lifetime) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 asks the kernel for a free port; getsockname() below reads back the number it
        // chose, which url() then puts in the address.
        addr.sin_port = 0;
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_fd_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, when the socket, the port and all the members that serve() reads are set.
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: raise the flag, wait for the thread, then close the socket, so that
    // serve() never polls a descriptor already closed. An idle server ends within one 50 ms poll;
    // a client that is still sending its headers can hold the join for up to 2 s.
    ~LoopbackServer() {
        stop_ = true;
        thread_.join();
        ::close(listen_fd_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int requests() const { return requests_; }

private:
    bool expired() const { return stop_ || std::chrono::steady_clock::now() > deadline_; }

    // Handles one connection at a time on the server's thread, so a stalled route blocks later
    // clients, which stay in the backlog. When max_requests_ is reached the loop ends, but the
    // socket stays open until the destructor.
    void serve() {
        while (!expired() && requests_ < max_requests_) {
            pollfd p{listen_fd_, POLLIN, 0};
            // The short poll lets the loop look at expired() about 20 times a second; a blocking
            // accept would keep the destructor waiting for a client. A timeout (0) and an error
            // (-1) both just go round again.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            handle(fd);
            ::close(fd);
        }
    }

    // Reads until the blank line that ends the headers, or for 2 s at most, then answers by path
    // alone. Method and headers are ignored, and a request body is not waited for.
    void handle(int fd) {
        std::string request;
        char buf[4096];
        const auto until = std::chrono::steady_clock::now() + 2s;
        while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // A peer that closes before its headers are complete gets no answer and is not counted
            // as a request.
            if (n <= 0) return;
            request.append(buf, static_cast<size_t>(n));
        }
        // Counted before the answer is sent, so a test that has seen the response also sees the
        // count. Unknown paths, answered with 404, count too.
        ++requests_;
        // For "GET /typst.tar.gz HTTP/1.1" the spaces are at 3 and 17, so substr(4, 13) gives
        // "/typst.tar.gz". Without any space the path is empty and is looked up like any other.
        const auto sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
        const std::string path = sp1 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);
        const auto it = routes_.find(path);
        const Route route = it == routes_.end() ? Route{404, "not found"} : it->second;
        // Content-Length gives the full body size even for a stalling route, so the client knows
        // that bytes are still due and goes on waiting for them.
        const std::string head = "HTTP/1.1 " + std::to_string(route.status) + (route.status == 200 ? " OK" : " Error") +
                                 "\r\nContent-Length: " + std::to_string(route.body.size()) +
                                 "\r\nConnection: close\r\n\r\n";
        send_all(fd, head);
        // Sends at most 10 bytes of the body and keeps the connection open until the server is
        // stopped or its lifetime ends. The client therefore has to give up through its own time
        // limit, not because the connection closed.
        if (route.stall) {
            send_all(fd, route.body.substr(0, 10));
            while (!expired()) std::this_thread::sleep_for(20ms);
            return;
        }
        send_all(fd, route.body);
    }

    // send() may take only part of the data, so the loop goes on from the offset reached.
    // MSG_NOSIGNAL turns a client that hung up early into an error return; otherwise SIGPIPE would
    // end the whole test process.
    static void send_all(int fd, const std::string& s) {
        size_t off = 0;
        while (off < s.size()) {
            const ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<size_t>(n);
        }
    }

    // Filled in the constructor and only read afterwards, so the server thread uses it without a
    // lock.
    std::map<std::string, Route> routes_;
    int max_requests_;
    std::chrono::steady_clock::time_point deadline_;
    int listen_fd_ = -1;
    int port_ = 0;
    // Atomic because the server thread increments it while the test thread reads it through
    // requests().
    std::atomic<int> requests_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Lets the kernel pick a free port, notes the number and releases it without ever listening, so
// that a connection to it is refused at once instead of timing out.
int unused_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);  // nobody listens there now
    return ntohs(addr.sin_port);
}

// ---- release archives built by the test ------------------------------------

struct Member {
    // Written to the archive exactly as given, including "../" or a leading slash; this is how the
    // tests build archives that the reader must refuse.
    std::string name;
    // Used for regular files only; a member with a link target is written without data.
    std::string content;
    std::string link_target;  // a symbolic link when not empty
};

// Builds the archive in memory and returns its bytes. Filter and format have to be chosen before
// the archive is opened, and the 1 MiB buffer is the upper limit for the compressed result.
std::string make_tar_gz(const std::vector<Member>& members) {
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    for (const auto& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        // A symbolic link is a header alone: the target is part of the header and no data follows.
        if (!m.link_target.empty()) {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, m.link_target.c_str());
            archive_entry_set_perm(e, 0777);
            archive_write_header(a, e);
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0755);
            // The size has to be set before the header is written, because tar stores it there,
            // ahead of the data.
            archive_entry_set_size(e, static_cast<la_int64_t>(m.content.size()));
            archive_write_header(a, e);
            archive_write_data(a, m.content.data(), m.content.size());
        }
        archive_entry_free(e);
    }
    // Closing writes the end of the archive and flushes the gzip stream, so the byte count in used
    // is final only after this call.
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buffer.data(), used);
}

// A real shell script, so it can be run as well as compared. config_for() computes the expected
// program digest from these same bytes, so editing the text keeps the two in step.
const std::string kProgram = "#!/bin/sh\necho 'typst 0.15.1 (test build)'\n";

// Puts the program last, one folder down and behind two other regular files, so the reader has to
// pick it by name. Tests that download keep one result for both the served body and the digest,
// which must agree byte for byte.
std::string release_archive() {
    return make_tar_gz({{"typst-x86_64-unknown-linux-musl/LICENSE", "Apache-2.0", ""},
                        {"typst-x86_64-unknown-linux-musl/README.md", "read me", ""},
                        {"typst-x86_64-unknown-linux-musl/typst", kProgram, ""}});
}

// ---- the installer ------------------------------------------------------------

class TypstProvision : public ::testing::Test {
protected:
    // Creates only the temporary folder: fs::is_empty() throws on a missing path. The tool folder
    // is left out, so an install into a fresh data directory has to create it.
    void SetUp() override {
        fs::create_directories(tmp());
    }
    fs::path tool_dir() const { return data_.root() / "bin"; }
    fs::path tmp() const { return data_.root() / "tmp"; }
    fs::path installed() const { return tool_dir() / "typst"; }

    // The archive argument is the content, not a path: its digest becomes the expected one. A test
    // that serves other bytes than it passes here gets a digest mismatch unless it sets
    // archive_sha256 again.
    pdf::TypstProvisionConfig config_for(const std::string& url, const std::string& archive) const {
        pdf::TypstProvisionConfig c;
        c.candidates.clear();  // the project's own typst on PATH must not answer here
        c.tool_dir = tool_dir();
        c.temp_dir = tmp();
        c.download_url = url;
        c.archive_sha256 = pdf::sha256_hex(archive);
        c.binary_sha256 = pdf::sha256_hex(kProgram);
        c.limits.allow_loopback_http = true;
        c.limits.connect_timeout = 5s;
        c.limits.total_timeout = 10s;
        // Short limits so that the stalled transfer fails in about a second.
        c.limits.stall_timeout = 1s;
        return c;
    }

    // Checks the disk after a refusal: no program, an empty temporary folder and no partial file
    // in the tool folder. The tool folder may not exist at all, and iterating over a missing
    // folder would throw, hence the guard.
    void expect_nothing_left() const {
        EXPECT_FALSE(fs::exists(installed())) << "a tool was installed";
        EXPECT_TRUE(fs::is_empty(tmp())) << "the download folder was left behind";
        if (fs::exists(tool_dir()))
            for (const auto& e : fs::directory_iterator(tool_dir())) ADD_FAILURE() << "left in bin: " << e.path();
    }

    test::TempDataDir data_;
};

TEST_F(TypstProvision, DownloadsVerifiesAndInstallsOnce) {
    const std::string archive = release_archive();
    LoopbackServer server({{"/typst.tar.gz", {200, archive}}});
    const auto config = config_for(server.url("/typst.tar.gz"), archive);

    auto program = pdf::ensure_typst_cli(config);
    ASSERT_TRUE(program) << program.error().full_text();
    EXPECT_EQ(*program, installed().string());
    EXPECT_EQ(read_file(installed()), kProgram);
    struct stat st {};
    ASSERT_EQ(::stat(installed().c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits, so the mode must be 0755 exactly.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_TRUE(fs::is_empty(tmp())) << "download folder removed";
    EXPECT_EQ(server.requests(), 1);

    // Installed: later calls use it without asking the server again.
    auto again = pdf::ensure_typst_cli(config);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, installed().string());
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(TypstProvision, AlreadyInstalledCopyMakesNoRequest) {
    fs::create_directories(tool_dir());
    write_file(installed(), kProgram, fs::perms(0755));
    // The server offers a good archive, so a needless download would succeed unnoticed; only the
    // count of zero requests shows that the installed copy was used.
    LoopbackServer server({{"/typst.tar.gz", {200, release_archive()}}});
    auto program = pdf::ensure_typst_cli(config_for(server.url("/typst.tar.gz"), release_archive()));
    ASSERT_TRUE(program) << program.error().full_text();
    EXPECT_EQ(*program, installed().string());
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(TypstProvision, TamperedInstalledCopyIsReplaced) {
    fs::create_directories(tool_dir());
    // This script runs without error, but its bytes do not hash to binary_sha256. The test expects
    // exactly one download and the file replaced by kProgram, so being present and executable is
    // not enough to be accepted.
    write_file(installed(), "#!/bin/sh\necho pwned\n", fs::perms(0755));
    const std::string archive = release_archive();
    LoopbackServer server({{"/typst.tar.gz", {200, archive}}});
    auto program = pdf::ensure_typst_cli(config_for(server.url("/typst.tar.gz"), archive));
    ASSERT_TRUE(program) << program.error().full_text();
    EXPECT_EQ(read_file(installed()), kProgram);
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(TypstProvision, ConcurrentCallsDownloadOnce) {
    const std::string archive = release_archive();
    LoopbackServer server({{"/typst.tar.gz", {200, archive}}});
    const auto config = config_for(server.url("/typst.tar.gz"), archive);
    // Both start as failures, so a thread that never stored a result would fail the assertions
    // below. Each thread writes only its own variable, and both are read after the joins, so the
    // test needs no lock.
    Result<std::string> a = fail("not run"), b = fail("not run");
    std::thread t1([&] { a = pdf::ensure_typst_cli(config); });
    std::thread t2([&] { b = pdf::ensure_typst_cli(config); });
    t1.join();
    t2.join();
    ASSERT_TRUE(a) << a.error().full_text();
    ASSERT_TRUE(b) << b.error().full_text();
    EXPECT_EQ(*a, installed().string());
    EXPECT_EQ(*b, installed().string());
    // Two callers but one request: the second has to end up with the copy that the first one
    // installed.
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(TypstProvision, RefusalsInstallNothing) {
    const std::string good = release_archive();
    const std::string no_tool = make_tar_gz({{"typst-x86_64-unknown-linux-musl/LICENSE", "Apache-2.0", ""}});
    const std::string traversal = make_tar_gz({{"../typst", kProgram, ""}});
    const std::string absolute = make_tar_gz({{"/tmp/typst", kProgram, ""}});
    const std::string symlink = make_tar_gz({{"dir/typst", "", "/bin/sh"}});
    // This archive does contain a good program; the link beside it, under another name, is enough
    // to have the whole archive refused.
    const std::string link_then_tool = make_tar_gz({{"dir/sh", "", "/bin/sh"}, {"dir/typst", kProgram, ""}});
    const std::string not_an_archive = "this is no archive at all";

    // One refusal: served, status and stall describe the route, tweak changes the finished
    // configuration (null leaves it alone), and every text in message_parts must occur in the
    // error. Zero expected requests means that the refusal comes before the server is contacted,
    // or that the URL points elsewhere.
    struct Case {
        const char* name;
        std::string served;
        int status;
        bool stall;
        std::function<void(pdf::TypstProvisionConfig&)> tweak;
        std::vector<std::string> message_parts;
        int expected_requests;
    };
    const int refused_port = unused_loopback_port();
    // The cases with a special archive set archive_sha256 to its real digest. Without that they
    // would all stop at the checksum and never reach the archive reader, whose messages they
    // check. The program digest case does the reverse: the archive passes and only the unpacked
    // program is refused.
    const Case cases[] = {
        {"archive digest mismatch", good, 200, false,
         [](auto& c) { c.archive_sha256 = std::string(64, 'A'); },
         {"Kiểm tra SHA-256 của typst.tar.xz thất bại! Kỳ vọng " + std::string(64, 'A') + ", thực tế " +
          pdf::sha256_hex(good)}, 1},
        {"program digest mismatch", good, 200, false,
         [](auto& c) { c.binary_sha256 = std::string(64, '0'); },
         {"Kiểm tra SHA-256 của typst thất bại! Kỳ vọng " + std::string(64, '0')}, 1},
        {"404", good, 404, false, nullptr,
         {"Không tải được Typst CLI từ GitHub: máy chủ trả về lỗi HTTP (gói Typst không tồn tại hoặc bị chặn) (curl mã lỗi 22).",
          "404"}, 1},
        {"refused connection", good, 200, false,
         [refused_port](auto& c) { c.download_url = "http://127.0.0.1:" + std::to_string(refused_port) + "/typst.tar.gz"; },
         {"không kết nối được máy chủ (kiểm tra mạng, tường lửa hoặc proxy) (curl mã lỗi 7).", "Máy chủ: 127.0.0.1."},
         0},
        {"stalled transfer", good, 200, true, [](auto& c) { c.limits.total_timeout = 1s; },
         {"hết thời gian chờ kết nối (curl mã lỗi 28)."}, 1},
        {"archive without the tool", no_tool, 200, false, [no_tool](auto& c) { c.archive_sha256 = pdf::sha256_hex(no_tool); },
         {"Không tìm thấy typst trong file nén tải về"}, 1},
        {"traversal member", traversal, 200, false, [traversal](auto& c) { c.archive_sha256 = pdf::sha256_hex(traversal); },
         {"mục không an toàn (../typst)"}, 1},
        {"absolute member", absolute, 200, false, [absolute](auto& c) { c.archive_sha256 = pdf::sha256_hex(absolute); },
         {"mục không an toàn (/tmp/typst)"}, 1},
        {"symlink named typst", symlink, 200, false, [symlink](auto& c) { c.archive_sha256 = pdf::sha256_hex(symlink); },
         {"mục không an toàn (dir/typst)"}, 1},
        {"symlink beside the tool", link_then_tool, 200, false,
         [link_then_tool](auto& c) { c.archive_sha256 = pdf::sha256_hex(link_then_tool); }, {"mục không an toàn (dir/sh)"}, 1},
        {"not an archive", not_an_archive, 200, false,
         [not_an_archive](auto& c) { c.archive_sha256 = pdf::sha256_hex(not_an_archive); },
         {"Giải nén gói Typst CLI thất bại: "}, 1},
        {"no digests in this build", good, 200, false,
         [](auto& c) { c.archive_sha256.clear(); c.binary_sha256.clear(); },
         {"không có mã kiểm tra SHA-256", "Hãy cài Typst (bản 0.14 hoặc 0.15) và thêm vào PATH."}, 0},
        {"plain http elsewhere", good, 200, false,
         [](auto& c) { c.limits.allow_loopback_http = false; }, {"chỉ chấp nhận https"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case starts the request count at zero again. The limits of 4
        // requests and 10 s keep a retrying or hanging installer from blocking the run.
        LoopbackServer server({{"/typst.tar.gz", {c.status, c.served, c.stall}}}, 4, 10s);
        // The digest is that of the good archive whatever the case serves, so the tweak has to run
        // after this line.
        auto config = config_for(server.url("/typst.tar.gz"), good);
        if (c.tweak) c.tweak(config);
        auto result = pdf::ensure_typst_cli(config);
        ASSERT_FALSE(result) << "installed " << *result;
        for (const auto& part : c.message_parts)
            EXPECT_NE(result.error().message.find(part), std::string::npos) << result.error().message;
        // The transfer library's own English never reaches the user.
        for (const char* english : {"Failed", "Couldn't", "Could not", "Connection", "timed out", "Operation"})
            EXPECT_EQ(result.error().message.find(english), std::string::npos) << result.error().message;
        EXPECT_EQ(server.requests(), c.expected_requests);
        expect_nothing_left();
    }
}

TEST_F(TypstProvision, ProgramOnPathIsUsedOnlyForSupportedReleases) {
    const fs::path bin = data_.root() / "path-bin";
    fs::create_directories(bin);
    // used tells whether the program found must be returned as it is, or passed over so that the
    // call ends in a refusal.
    struct Case { const char* name; std::string script; bool used; };
    // The failing script prints a supported version but exits with 3, so the output alone is not
    // enough: the exit code has to be zero as well.
    const Case cases[] = {
        {"0.14.2", "#!/bin/sh\necho 'typst 0.14.2 (b33de9de)'\n", true},
        {"0.15.1", "#!/bin/sh\necho 'typst 0.15.1'\n", true},
        {"0.13.1 is too old", "#!/bin/sh\necho 'typst 0.13.1'\n", false},
        {"failing", "#!/bin/sh\necho 'typst 0.14.2'\nexit 3\n", false},
        {"something else", "#!/bin/sh\necho 'Python 3.11'\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One file per case: a program that answered once is remembered.
        const fs::path program = bin / ("typst-" + std::to_string(&c - cases));
        write_file(program, c.script, fs::perms(0755));
        pdf::TypstProvisionConfig config;
        // The first candidate does not exist, so each case also shows that the search goes on to
        // the next entry.
        config.candidates = {(bin / "does-not-exist").string(), program.string()};
        config.tool_dir = tool_dir();
        config.temp_dir = tmp();  // no digests: falls through to a refusal
        auto result = pdf::ensure_typst_cli(config);
        if (c.used) {
            ASSERT_TRUE(result) << result.error().full_text();
            EXPECT_EQ(*result, program.string());
        } else {
            EXPECT_FALSE(result);
        }
    }
}

// The project's own wrapper copied without the compiler package it runs on
// (install-deps.sh not run): the export must say that the typesetter did not
// start, what it said, and how to install it, not that a download of this
// build has no checksum.
TEST_F(TypstProvision, BundledWrapperWithoutCompilerSaysHowToInstall) {
    const fs::path tools = data_.root() / "tools";
    fs::create_directories(tools / "bin");
    fs::create_directories(tools / "typst");
    // The two files are copied into the same relative places, tools/bin and tools/typst, that they
    // have in the source tree; only the compiler package is left out.
    const fs::path source = fs::path(ZAREM_SOURCE_DIR) / "tools";
    fs::copy_file(source / "bin" / "typst", tools / "bin" / "typst");
    fs::permissions(tools / "bin" / "typst", fs::perms(0755));
    fs::copy_file(source / "typst" / "typst.js", tools / "typst" / "typst.js");

    pdf::TypstProvisionConfig config;
    config.candidates = {(tools / "bin" / "typst").string()};
    config.tool_dir = tool_dir();
    config.temp_dir = tmp();  // this build's download digests are not given
    auto result = pdf::ensure_typst_cli(config);
    ASSERT_FALSE(result);
    // All of it in the message, which the export shows as it stands.
    const std::string text = result.error().message;
    EXPECT_NE(text.find("Không khởi động được trình dàn trang PDF (Typst)"), std::string::npos) << text;
    EXPECT_NE(text.find((tools / "bin" / "typst").string()), std::string::npos) << text;
    EXPECT_NE(text.find("./scripts/run.sh"), std::string::npos) << text;
    EXPECT_NE(text.find("@myriaddreamin/typst-ts-node-compiler"), std::string::npos) << "its own error: " << text;
    EXPECT_EQ(text.find("SHA-256"), std::string::npos) << text;
    expect_nothing_left();
}

TEST(TypstVersion, Parsing) {
    struct Case { const char* text; bool supported; };
    // Accepted are 0.14 and 0.15, with or without a patch number and trailing text. "1.14.0" shows
    // that the major number is compared too, and "Typst 0.14.2" that the leading word is
    // case-sensitive.
    const Case cases[] = {{"typst 0.14.2 (b33de9de)\n", true}, {"typst 0.15.1", true}, {"typst 0.14", true},
                          {"typst 0.13.1", false},              {"typst 1.14.0", false}, {"typst", false},
                          {"Typst 0.14.2", false},              {"", false}};
    for (const auto& c : cases) EXPECT_EQ(pdf::is_supported_typst_version(c.text), c.supported) << c.text;
}

TEST(TypstArchive, ShallowestRegularMemberWinsAndSizeIsCapped) {
    test::TempDataDir dir;
    const fs::path archive = dir.root() / "a.tar.gz";
    // The deeper match comes first in the archive, so "top" can win only by depth, one folder
    // against two, not by order. TYPST also shows that the name is matched without regard to case,
    // while typst.txt is no match.
    write_file(archive, make_tar_gz({{"deep/er/typst", "deep", ""}, {"top/TYPST", "top", ""}, {"top/typst.txt", "x", ""}}));
    auto bytes = pdf::read_typst_from_archive(archive, 1024);
    ASSERT_TRUE(bytes) << bytes.error().full_text();
    EXPECT_EQ(*bytes, "top");
    // The chosen member holds 3 bytes and the limit is 2: the call has to fail, not return the
    // first 2 bytes.
    auto capped = pdf::read_typst_from_archive(archive, 2);
    ASSERT_FALSE(capped);
    EXPECT_NE(capped.error().message.find("vượt giới hạn kích thước"), std::string::npos);
}

TEST(ProcessRunner, ArgumentVectorStdinClosedAndTimeLimit) {
    // Arguments travel as they are: no shell sees them.
    auto echo = pdf::run_process({"/bin/echo", {"a b", "$HOME", ";", "*"}, {}, 5s});
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->exit_code, 0);
    EXPECT_EQ(echo->std_out, "a b $HOME ; *\n");

    // Standard input is closed: cat ends at once instead of waiting.
    auto cat = pdf::run_process({"cat", {}, {}, 5s});
    ASSERT_TRUE(cat);
    EXPECT_EQ(cat->exit_code, 0);
    EXPECT_FALSE(cat->timed_out);

    test::TempDataDir dir;
    // The third field is the working directory. The expected path is canonical because the
    // temporary folder may be reached through a symbolic link, which pwd resolves.
    auto pwd = pdf::run_process({"pwd", {}, dir.root(), 5s});
    ASSERT_TRUE(pwd);
    EXPECT_EQ(pwd->std_out, fs::canonical(dir.root()).string() + "\n");

    // A non-zero exit is still a successful Result: the caller has to look at exit_code, and
    // standard error is collected apart from standard output.
    auto err = pdf::run_process({"/bin/sh", {"-c", "echo oops >&2; exit 4"}, {}, 5s});
    ASSERT_TRUE(err);
    EXPECT_EQ(err->exit_code, 4);
    EXPECT_EQ(err->std_err, "oops\n");

    const auto start = std::chrono::steady_clock::now();
    // The background sleep inherits the shell's output streams. Stopping only the shell would
    // leave them open for 30 s, so the 5 s bound below checks that the runner does not wait for
    // that child.
    auto slow = pdf::run_process({"/bin/sh", {"-c", "sleep 30 & sleep 30"}, {}, 300ms});
    ASSERT_TRUE(slow);
    EXPECT_TRUE(slow->timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    // A program that cannot be started is an error Result, unlike one that ran and failed or ran
    // out of time.
    auto missing = pdf::run_process({"zarem-no-such-program", {}, {}, 5s});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Không chạy được zarem-no-such-program");
}

}  // namespace
}  // namespace zarem
