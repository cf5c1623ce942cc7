// Test support for the files of the application-support folder: a temporary HOME, locales,
// children whose standard error is captured, and saves made to fail in a child process.
#pragma once

#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/fs/testing/temporary_names.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <locale>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morv::testing_support {

namespace stdfs = std::filesystem;

// Sets or unsets an environment variable for the scope's life.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentScope() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// HOME is a fresh folder (XDG_DATA_HOME unset), so the application-support folder is
// HOME/.local/share/morv.
class TemporaryHome {
public:
    TemporaryHome() : home_("HOME", scratch_.path().string()), xdg_("XDG_DATA_HOME", std::nullopt) {}

    const stdfs::path& home() const { return scratch_.path(); }
    stdfs::path support_folder() const { return scratch_.path() / ".local" / "share" / "morv"; }
    stdfs::path operator/(std::string_view name) const { return support_folder() / name; }

private:
    fs::ScratchFolder scratch_;
    EnvironmentScope home_;
    EnvironmentScope xdg_;
};

// The locales the suites run under: the classic C locale, German (a decimal comma) set
// directly, and German taken from LC_ALL by setlocale(LC_ALL, ""), which is what the toolkit's
// start-up does.
enum class LocaleSetting { Classic, German, GermanFromEnvironment };
inline constexpr LocaleSetting ALL_LOCALES[] = {LocaleSetting::Classic, LocaleSetting::German,
                                                LocaleSetting::GermanFromEnvironment};

inline std::string locale_name(LocaleSetting setting) {
    switch (setting) {
    case LocaleSetting::Classic: return "C";
    case LocaleSetting::German: return "de_DE";
    case LocaleSetting::GermanFromEnvironment: return "de_DE_from_environment";
    }
    return "unknown";
}

inline std::string locale_test_name(const ::testing::TestParamInfo<LocaleSetting>& info) {
    return locale_name(info.param);
}

inline void PrintTo(LocaleSetting setting, std::ostream* os) { *os << locale_name(setting); }

class LocaleScope {
public:
    explicit LocaleScope(LocaleSetting setting) {
        if (setting == LocaleSetting::GermanFromEnvironment) {
            lc_all_.emplace("LC_ALL", "de_DE.UTF-8");
            ok_ = std::setlocale(LC_ALL, "") != nullptr;
        } else {
            ok_ = std::setlocale(LC_ALL, setting == LocaleSetting::German ? "de_DE.UTF-8" : "C") != nullptr;
        }
        if (ok_ && setting != LocaleSetting::Classic) {
            // The decimal comma proves the locale took hold.
            ok_ = std::localeconv()->decimal_point == std::string_view(",");
            std::locale::global(std::locale("de_DE.UTF-8"));
        }
    }
    ~LocaleScope() {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
    }
    // False when the locale is not installed (Debian's locales-all provides it).
    bool ok() const { return ok_; }

private:
    std::optional<EnvironmentScope> lc_all_;
    bool ok_ = false;
};

// A suite run once per locale.
class InEveryLocale : public ::testing::TestWithParam<LocaleSetting> {
protected:
    void SetUp() override { ASSERT_TRUE(locale_.ok()) << "the de_DE.UTF-8 locale is missing (locales-all)"; }

private:
    LocaleScope locale_{GetParam()};
};

struct ChildOutcome {
    int status = -1;         // exit code, or 128 + signal number
    std::string error_text;  // what the child wrote to standard error
};

// Runs `body` in a forked child with its standard error captured; an alarm ends a child that
// blocks (status 128 + SIGALRM).
inline ChildOutcome run_capturing_stderr(const std::function<int()>& body, unsigned timeout_seconds = 20) {
    int fds[2];
    if (::pipe(fds) != 0)
        std::abort();
    std::fflush(stderr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], 2);
        ::close(fds[1]);
        ::alarm(timeout_seconds);
        int code = body();
        std::fflush(stderr);
        ::_exit(code);
    }
    ::close(fds[1]);
    ChildOutcome out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.error_text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return out;
}

inline std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

inline std::vector<std::string> temporaries_in(const stdfs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(".morv-tmp-") || name.ends_with(".tmp"))
            names.push_back(name);
    }
    return names;
}

// The ways a save is made to fail.
enum class SaveFailure {
    FileSizeLimit,  // RLIMIT_FSIZE cuts the write; SIGXFSZ ignored
    ReadOnlyFolder,  // the folder takes no new names
    PlantedLink,     // a symbolic link waits at the name the temporary will take
};

inline const char* failure_name(SaveFailure f) {
    switch (f) {
    case SaveFailure::FileSizeLimit: return "file size limit";
    case SaveFailure::ReadOnlyFolder: return "read-only folder";
    case SaveFailure::PlantedLink: return "planted link";
    }
    return "?";
}

// The system's text for each failure.
inline const char* failure_reason(SaveFailure f) {
    switch (f) {
    case SaveFailure::FileSizeLimit: return "File too large";
    case SaveFailure::ReadOnlyFolder: return "Permission denied";
    case SaveFailure::PlantedLink: return "File exists";
    }
    return "?";
}

inline std::uint64_t fixed_temporary_random() { return 0x5eed; }

// Root passes permission bits by, so a child that must meet a read-only folder gives up root
// first, after handing the folder tree to the unprivileged user.
inline bool give_up_root(const stdfs::path& tree) {
    if (::geteuid() != 0)
        return true;
    constexpr uid_t NOBODY = 65534;
    std::error_code ec;
    ::lchown(tree.c_str(), NOBODY, NOBODY);
    for (auto it = stdfs::recursive_directory_iterator(tree, ec); !ec && it != stdfs::recursive_directory_iterator();
         it.increment(ec))
        ::lchown(it->path().c_str(), NOBODY, NOBODY);
    return ::setgroups(0, nullptr) == 0 && ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0;
}

// Makes `save` fail in a child in the given way and checks what the user keeps: the previous
// `file` byte for byte, no temporary left beside it, nothing written through a planted link,
// and exactly one line on standard error, `expected_prefix` followed by the system's reason.
inline void expect_failed_save_keeps_file(SaveFailure failure, const TemporaryHome& home, const stdfs::path& file,
                                          const std::function<void()>& save, const std::string& expected_prefix) {
    SCOPED_TRACE(failure_name(failure));
    const stdfs::path folder = file.parent_path();
    ASSERT_TRUE(stdfs::is_regular_file(file)) << "the test needs a previous file";
    const std::string before = fs::read_bytes(file);
    const stdfs::path victim = home.home() / "victim";
    fs::write_bytes(victim, "victim");
    ChildOutcome child = run_capturing_stderr([&] {
        switch (failure) {
        case SaveFailure::FileSizeLimit: {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{16, 16};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 90;
            break;
        }
        case SaveFailure::ReadOnlyFolder:
            if (::chmod(folder.c_str(), 0555) != 0 || !give_up_root(home.home()))
                return 91;
            break;
        case SaveFailure::PlantedLink:
            fs::set_temporary_random_for_testing(fixed_temporary_random);
            if (::symlink(victim.c_str(), (folder / fs::temporary_name(fixed_temporary_random())).c_str()) != 0)
                return 92;
            break;
        }
        save();
        return 0;
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(child.status, 0) << child.error_text;
    std::vector<std::string> lines = lines_of(child.error_text);
    ASSERT_EQ(lines.size(), 1u) << child.error_text;
    EXPECT_EQ(lines[0], expected_prefix + failure_reason(failure));
    EXPECT_EQ(fs::read_bytes(file), before);
    EXPECT_EQ(fs::read_bytes(victim), "victim");
    for (const std::string& name : temporaries_in(folder)) {
        // Only the planted link may remain, still a link.
        EXPECT_EQ(failure, SaveFailure::PlantedLink) << name;
        EXPECT_TRUE(stdfs::is_symlink(folder / name)) << name;
        stdfs::remove(folder / name);
    }
}

}  // namespace morv::testing_support
