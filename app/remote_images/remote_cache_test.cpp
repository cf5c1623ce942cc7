// The remote image cache on a real folder: names, the lock shared with other processes,
// least-recently-used eviction, the size cap, and entries that must never be served.
#include "app/remote_images/cache.hpp"
#include "app/remote_images/sniff.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morv {
namespace {

using namespace std::string_view_literals;
namespace stdfs = std::filesystem;

// 21 bytes: a real PNG signature and filler. Lookups accept it by its first bytes, so no decodable
// image is needed.
const std::string PNG_BODY = std::string("\x89PNG\r\n\x1A\n", 8) + "rest of a png";

std::string run_output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    ::pclose(pipe);
    return out;
}

// A body file as the fetch hands it over: anonymous, positioned anywhere.
fs::File body_file(std::string_view bytes, std::uint64_t size = 0) {
    // O_TMPFILE creates the file in /tmp without a name, so no test has to delete it.
    fs::File file(::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!bytes.empty()) {
        EXPECT_TRUE(fs::write_all(file, bytes));
    }
    if (size > bytes.size()) {
        // Extends the file with zeros without moving the position the write left. A `size` no
        // larger than `bytes`, such as the default 0, changes nothing.
        EXPECT_EQ(::ftruncate(file.fd(), static_cast<off_t>(size)), 0);
    }
    return file;
}

// A scratch support folder with the cache folder inside it. `support` and `dir` are initialised
// from the members above them, so the declaration order matters.
struct Cache {
    fs::ScratchFolder scratch;
    stdfs::path support = scratch / "support";
    stdfs::path dir = remote_image_cache_dir(support);

    Cache() { stdfs::create_directories(dir); }

    // Lists links and sub-folders too, so comparing the whole set also catches a stray temporary
    // file.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : stdfs::directory_iterator(dir))
            out.insert(e.path().filename().string());
        return out;
    }
    // Writes straight to the path of the URL's key, without the store's lock, size check or
    // eviction, so a test decides exactly what the folder holds.
    void plant(std::string_view url, std::string_view bytes) const { fs::write_bytes(cache_file_path(dir, url), bytes); }
    // Sets each listed file's modification time, oldest first, through coreutils' touch.
    void age(const std::vector<std::string>& names) const {
        std::string script = "cd '" + dir.string() + "' && t=1600000000";
        // `-h` touches a link itself, not its target. The names get 1600000000, 1600000060 and so
        // on, so no two share a time.
        for (const auto& n : names)
            script += " && touch -h -d @$t '" + n + "' && t=$((t+60))";
        ASSERT_EQ(std::system(script.c_str()), 0);
    }
};

TEST(RemoteCache, FileNameIsTheSha256OfTheUrlText) {
    for (std::string_view url : {"https://example.com/a.png"sv, "https://xn--bcher-kva.example/%C3%A9?q=1"sv,
                                 "https://h:8443/"sv}) {
        // `printf '%s'` adds no line feed and leaves the URL's % escapes alone. The first 64
        // characters are the hex digest; sha256sum prints a file name after it.
        const std::string expected = run_output("printf '%s' '" + std::string(url) + "' | sha256sum").substr(0, 64);
        EXPECT_EQ(cache_file_name(url), expected) << url;
        EXPECT_EQ(cache_file_path("/c", url), stdfs::path("/c") / expected);
    }
    EXPECT_EQ(remote_image_cache_dir("/s"), stdfs::path("/s/remote-image-cache"));
    EXPECT_EQ(remote_cache_lock_path("/s/remote-image-cache"), stdfs::path("/s/remote-image-cache.lock"));
}

TEST(RemoteCache, StoredBodyIsFoundAgainAtItsStart) {
    Cache c;
    // With both levels gone, the store has to create them itself.
    stdfs::remove(c.dir);
    stdfs::remove(c.support);
    fs::File body = body_file(PNG_BODY);  // positioned at its end
    ASSERT_TRUE(store_remote_image(c.dir, "https://e.test/a", body));
    EXPECT_TRUE(stdfs::exists(remote_cache_lock_path(c.dir)));
    // The lock file sits beside the folder, so a single name here means that no temporary file was
    // left inside.
    EXPECT_EQ(c.names(), std::set<std::string>{cache_file_name("https://e.test/a")});
    auto hit = lookup_remote_image_cache(c.dir, "https://e.test/a");
    ASSERT_TRUE(hit) << hit.error().text();
    EXPECT_EQ(hit->extension, "png");
    // `body` was handed over at offset 21; a store that copied from the current position would
    // have written an empty file.
    EXPECT_EQ(fs::read_all(hit->file).value(), PNG_BODY);
    EXPECT_EQ(remote_cache_stats(c.dir), (RemoteCacheStats{1, PNG_BODY.size()}));
    EXPECT_FALSE(lookup_remote_image_cache(c.dir, "https://e.test/b"));
}

// Eviction goes by modification time, so a lookup alone does not make an entry recent;
// `mark_cache_file_used` has to follow it.
TEST(RemoteCache, MarkingAHitMovesItsModificationTime) {
    Cache c;
    c.plant("https://e.test/a", PNG_BODY);
    c.age({cache_file_name("https://e.test/a")});
    auto hit = lookup_remote_image_cache(c.dir, "https://e.test/a");
    ASSERT_TRUE(hit);
    EXPECT_EQ(scan_remote_cache(c.dir).value().at(0).modified_seconds, 1600000000) << "a lookup leaves the time";
    mark_cache_file_used(hit->file);
    EXPECT_GT(scan_remote_cache(c.dir).value().at(0).modified_seconds, 1600000000);
}

TEST(RemoteCache, StoreWaitsForAnotherProcessHoldingTheLock) {
    Cache c;
    const stdfs::path log = c.scratch / "order";
    // flock holds the lock while its inner shell runs: the shell reports "locked", waits for a
    // line, logs "released" and exits, which frees the lock.
    const std::string command = "flock '" + remote_cache_lock_path(c.dir).string() +
                                "' sh -c 'echo locked; read x; echo released >> " + log.string() + "'";
    int to_child[2], from_child[2];
    ASSERT_EQ(::pipe(to_child), 0);
    ASSERT_EQ(::pipe(from_child), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(to_child[0], 0);
        ::dup2(from_child[1], 1);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    // Blocks until the child has the lock; a store started earlier could take it first.
    char line[16] = {};
    ASSERT_GT(::read(from_child[0], line, sizeof line), 0);
    ASSERT_EQ(std::string_view(line).substr(0, 6), "locked");

    std::thread store([&] {
        fs::File body = body_file(PNG_BODY);
        EXPECT_TRUE(store_remote_image(c.dir, "https://e.test/a", body));
        // Both sides append to one log, so the order of its lines is the order of events.
        std::ofstream(log, std::ios::app) << "stored\n";
    });
    // Give a store that did not wait every chance to finish first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Lets the child go on. It logs "released" while still holding the lock, so a store that waits
    // can only log after it.
    ASSERT_EQ(::write(to_child[1], "\n", 1), 1);
    ::close(to_child[1]);
    store.join();
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(from_child[0]);
    EXPECT_EQ(fs::read_bytes(log), "released\nstored\n");
}

// 256 entries, or 255 with room: which names a store of a new URL leaves.
TEST(RemoteCache, EvictionRemovesTheLeastRecentlyUsedFirst) {
    // 256 entries and the new one make 257, one over the limit, so one has to go. With 255 or 10
    // there is room and nothing may be removed.
    for (std::size_t count : {std::size_t{256}, std::size_t{255}, std::size_t{10}}) {
        Cache c;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string url = "https://e.test/" + std::to_string(i);
            c.plant(url, PNG_BODY);
            names.push_back(cache_file_name(url));
        }
        // Ages in an order other than the names' or the creation's.
        std::vector<std::string> oldest_first = names;
        // Entry 7 becomes the oldest and entry 6 the youngest, so eviction by creation order would
        // remove entry 0 and fail the test.
        std::rotate(oldest_first.begin(), oldest_first.begin() + 7, oldest_first.end());
        c.age(oldest_first);
        fs::File body = body_file(PNG_BODY);
        ASSERT_TRUE(store_remote_image(c.dir, "https://e.test/new", body));
        std::set<std::string> expected(names.begin(), names.end());
        expected.insert(cache_file_name("https://e.test/new"));
        if (count == 256)
            expected.erase(oldest_first.front());
        EXPECT_EQ(c.names(), expected) << count;
    }
}

TEST(RemoteCache, EvictionHonoursTheByteBudgetWithTheNewFile) {
    Cache c;
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        const std::string url = "https://e.test/big" + std::to_string(i);
        fs::File f(::open(cache_file_path(c.dir, url).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        ASSERT_EQ(::ftruncate(f.fd(), 16 * 1024 * 1024), 0);  // 8 × 16 MiB = the whole budget
        names.push_back(cache_file_name(url));
    }
    c.age(names);
    fs::File body = body_file(PNG_BODY);
    ASSERT_TRUE(store_remote_image(c.dir, "https://e.test/new", body));
    // Nine files are far below the count limit, so only the bytes force this eviction: 128 MiB
    // plus 21 bytes is over the budget, and dropping the oldest leaves 112 MiB plus 21.
    std::set<std::string> expected(names.begin() + 1, names.end());
    expected.insert(cache_file_name("https://e.test/new"));
    EXPECT_EQ(c.names(), expected);
}

TEST(RemoteCache, ReplacingAnImageNeverEvictsItsOwnOldFile) {
    Cache c;
    std::vector<std::string> names;
    for (int i = 0; i < 256; ++i) {
        const std::string url = "https://e.test/" + std::to_string(i);
        c.plant(url, PNG_BODY);
        names.push_back(cache_file_name(url));
    }
    c.age(names);  // "https://e.test/0" is the oldest
    const std::string replacement = PNG_BODY + " new";
    fs::File body = body_file(replacement);
    ASSERT_TRUE(store_remote_image(c.dir, "https://e.test/0", body));
    std::set<std::string> expected(names.begin(), names.end());
    // Entry 0 is the oldest but is being replaced, so the next oldest, entry 1, goes instead. Room
    // is made as for a new file, which leaves 255 entries.
    expected.erase(names[1]);
    EXPECT_EQ(c.names(), expected);
    EXPECT_EQ(fs::read_bytes(cache_file_path(c.dir, "https://e.test/0")), replacement);
}

TEST(RemoteCache, BodyOfSixteenMebibytesIsStoredAndOneByteMoreRefusedUntouched) {
    Cache c;
    // With both folders gone, anything the store wrote before its size check would show up as a
    // new `support` folder.
    stdfs::remove(c.dir);
    stdfs::remove(c.support);
    // The signature is valid, so the size is the only ground for refusal.
    fs::File over = body_file(PNG_BODY, MAX_REMOTE_IMAGE_BYTES + 1);
    auto refused = store_remote_image(c.dir, "https://e.test/a", over);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().remote(), RemoteImageError(RemoteImageError::Kind::TooLarge));
    EXPECT_FALSE(stdfs::exists(c.support)) << "nothing written before the refusal";

    fs::File exact = body_file(PNG_BODY, MAX_REMOTE_IMAGE_BYTES);
    ASSERT_TRUE(store_remote_image(c.dir, "https://e.test/a", exact));
    EXPECT_EQ(stdfs::file_size(cache_file_path(c.dir, "https://e.test/a")), MAX_REMOTE_IMAGE_BYTES);
    EXPECT_TRUE(lookup_remote_image_cache(c.dir, "https://e.test/a"));
    EXPECT_EQ(c.names().size(), 1u) << "no temporary file is left";
}

TEST(RemoteCache, PlantedLinkUnderAKeyIsCountedAndEvictedButNeverServed) {
    Cache c;
    const stdfs::path outside = c.scratch / "outside.png";
    fs::write_bytes(outside, PNG_BODY);
    const std::string key = cache_file_name("https://e.test/link");
    // The target is a valid PNG, so a lookup that followed the link would succeed.
    stdfs::create_symlink(outside, c.dir / key);
    EXPECT_FALSE(lookup_remote_image_cache(c.dir, "https://e.test/link"));
    const RemoteCacheStats stats = remote_cache_stats(c.dir);
    EXPECT_EQ(stats.files, 1u);
    // A symbolic link's size is the length of the path it holds, not the 21 bytes of its target.
    EXPECT_EQ(stats.bytes, outside.string().size()) << "the link's own size";

    // The link comes first and so is the oldest after `age`; with the 255 images the folder is at
    // its limit, and the next store must evict it.
    std::vector<std::string> names = {key};
    for (int i = 0; i < 255; ++i) {
        const std::string url = "https://e.test/" + std::to_string(i);
        c.plant(url, PNG_BODY);
        names.push_back(cache_file_name(url));
    }
    c.age(names);
    fs::File body = body_file(PNG_BODY);
    ASSERT_TRUE(store_remote_image(c.dir, "https://e.test/new", body));
    EXPECT_FALSE(c.names().contains(key));
    EXPECT_EQ(fs::read_bytes(outside), PNG_BODY) << "the link's target stays";

    // The link is planted again because clearing, too, must remove the link and not what it points
    // to.
    stdfs::create_symlink(outside, c.dir / key);
    ASSERT_TRUE(clear_remote_cache(c.dir));
    EXPECT_TRUE(c.names().empty());
    EXPECT_TRUE(stdfs::exists(outside));
}

TEST(RemoteCache, PlantedLinkAtTheLockFileIsNotFollowed) {
    Cache c;
    const stdfs::path victim = c.scratch / "victim";
    // `victim` does not exist, so opening the lock file for creation through the link would make
    // it appear.
    stdfs::create_symlink(victim, remote_cache_lock_path(c.dir));
    fs::File body = body_file(PNG_BODY);
    EXPECT_FALSE(store_remote_image(c.dir, "https://e.test/a", body));
    // Clearing needs the lock as well and fails without it, like the store.
    EXPECT_FALSE(clear_remote_cache(c.dir));
    EXPECT_FALSE(stdfs::exists(victim));
    EXPECT_TRUE(c.names().empty());
}

TEST(RemoteCache, CacheFolderThatIsAFileIsRefusedEverywhere) {
    Cache c;
    stdfs::remove(c.dir);
    fs::write_bytes(c.dir, "not a folder");
    fs::File body = body_file(PNG_BODY);
    for (const auto& error : {lookup_remote_image_cache(c.dir, "https://e.test/a").error(),
                              store_remote_image(c.dir, "https://e.test/a", body).error(),
                              clear_remote_cache(c.dir).error(), scan_remote_cache(c.dir).error()})
        EXPECT_EQ(error.text(), "Remote image cache is not a directory");
    // The statistics carry no error; they fall back to zero files and zero bytes.
    EXPECT_EQ(remote_cache_stats(c.dir), RemoteCacheStats{});
    // A link to a folder is no folder either.
    stdfs::remove(c.dir);
    stdfs::create_directory(c.scratch / "real");
    // The check has to look at the link itself: following it would find a real folder and accept
    // it.
    stdfs::create_symlink(c.scratch / "real", c.dir);
    EXPECT_EQ(check_cache_dir(c.dir).error().text(), "Remote image cache is not a directory");
}

TEST(RemoteCache, NoFolderIsEmptyAndClearsAsDone) {
    Cache c;
    stdfs::remove(c.dir);
    // A missing folder is the value false, not an error; an error would not compare equal.
    EXPECT_EQ(check_cache_dir(c.dir), false);
    EXPECT_TRUE(scan_remote_cache(c.dir).value().empty());
    EXPECT_EQ(remote_cache_stats(c.dir), RemoteCacheStats{});
    // `nullopt`, no cache path at all, gets the same answer as an absent folder.
    EXPECT_EQ(remote_cache_stats(std::nullopt), RemoteCacheStats{});
    EXPECT_TRUE(clear_remote_cache(c.dir));
    EXPECT_TRUE(clear_remote_cache(std::nullopt));
    EXPECT_FALSE(lookup_remote_image_cache(c.dir, "https://e.test/a"));
}

TEST(RemoteCache, OnlyAcceptedFormatsAreServed) {
    const struct {
        // The `sv` literals keep zero bytes; a plain C string would end at the first one and cut
        // the WebP and TIFF rows short.
        std::string_view body;
        const char* extension;  // nullptr: refused
    } rows[] = {
        {"\x89PNG\r\n\x1A\n"sv, "png"},
        {"\xFF\xD8\xFF\xE0"sv, "jpg"},
        {"GIF89a..."sv, "gif"},
        {"GIF87a..."sv, "gif"},
        {"RIFF\x10\0\0\0WEBPVP8 "sv, "webp"},
        {"\xFF\x0A"sv, "jxl"},
        {"\0\0\0\x0CJXL \r\n\x87\n\0\0"sv, "jxl"},
        {"II*\0\x08\0\0\0"sv, nullptr},     // TIFF, little-endian
        {"MM\0*\0\0\0\x08"sv, nullptr},     // TIFF, big-endian
        {"BM\x36\0\0\0\0\0"sv, nullptr},    // BMP
        {"<!DOCTYPE html><html>"sv, nullptr},
        {"\x1F\x8B\x08\0"sv, nullptr},      // gzip
        {"RIFF\x10\0\0\0WAVEfmt "sv, nullptr},
        {"\x89PNG\r\n"sv, nullptr},          // cut short
        {"\xFF"sv, nullptr},
        {""sv, nullptr},
    };
    // The WebP and WAVE rows share their first eight bytes, so "RIFF" alone must not be enough.
    // The cut signature, the lone FF and the empty file check that short files are refused.
    for (const auto& r : rows) {
        // A fresh folder for each row, so no earlier row's file can answer.
        Cache c;
        c.plant("https://e.test/a", r.body);
        auto hit = lookup_remote_image_cache(c.dir, "https://e.test/a");
        if (r.extension == nullptr) {
            ASSERT_FALSE(hit) << r.body;
            EXPECT_EQ(hit.error().kind(), IoErrorKind::InvalidData);
            EXPECT_EQ(hit.error().remote(), RemoteImageError(RemoteImageError::Kind::Format));
        } else {
            ASSERT_TRUE(hit) << r.body;
            EXPECT_EQ(hit->extension, r.extension);
            // Whatever the format check has read, the caller must get the file at its start, or it
            // would miss the signature.
            EXPECT_EQ(::lseek(hit->file.fd(), 0, SEEK_CUR), 0);
        }
    }
}

TEST(RemoteCache, FifosOversizedFilesAndFoldersUnderAKeyAreMisses) {
    Cache c;
    const std::string fifo = "https://e.test/fifo", big = "https://e.test/big", folder = "https://e.test/dir";
    // Opening a FIFO for reading normally blocks until a writer comes. None does here, so a lookup
    // that opened it that way would hang.
    ASSERT_EQ(::mkfifo(cache_file_path(c.dir, fifo).c_str(), 0644), 0);
    {
        fs::File f(::open(cache_file_path(c.dir, big).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        // The file starts as a valid PNG, so only its length, one byte over the cap, makes it a
        // miss.
        ASSERT_TRUE(fs::write_all(f, PNG_BODY));
        ASSERT_EQ(::ftruncate(f.fd(), MAX_REMOTE_IMAGE_BYTES + 1), 0);
    }
    stdfs::create_directory(cache_file_path(c.dir, folder));
    for (const std::string& url : {fifo, big, folder})
        EXPECT_FALSE(lookup_remote_image_cache(c.dir, url)) << url;
    // The FIFO and the sub-folder are not listed; the oversized file is.
    EXPECT_EQ(remote_cache_stats(c.dir).files, 1u);
}

TEST(RemoteCache, LeftoverTemporaryFileIsCountedAndCleared) {
    Cache c;
    // No URL maps to this name, since keys are 64 hex digits, yet it takes up space and so has to
    // be counted and cleared.
    fs::write_bytes(c.dir / ".tmpAbC123", "half");
    c.plant("https://e.test/a", PNG_BODY);
    stdfs::create_directory(c.dir / "sub");
    // Two files of 4 + 21 = 25 bytes; `sub` is not counted.
    EXPECT_EQ(remote_cache_stats(c.dir), (RemoteCacheStats{2, 4 + PNG_BODY.size()}));
    ASSERT_TRUE(clear_remote_cache(c.dir));
    EXPECT_EQ(c.names(), std::set<std::string>{"sub"}) << "sub-folders stay";
}

}  // namespace
}  // namespace morv
