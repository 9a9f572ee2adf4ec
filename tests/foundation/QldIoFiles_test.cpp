#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <ctime>
#include <sstream>
#include <sys/stat.h>
#include <atomic>
#include <thread>
#include <vector>

#include "foundation/QldIo.h"
#include "tests/support/NoPermissionOverride.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Counts the waits of the retrying writer instead of sleeping.
class RetryWaits {
public:
  RetryWaits() {
    QldIo::SetRetrySleep([this](int32_t ms) {
      ++count;
      total += ms;
    });
  }
  ~RetryWaits() { QldIo::SetRetrySleep({}); }
  int count = 0;
  int64_t total = 0;
};

int CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EFileError& e) {
    return e.Code();
  }
  return 0;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace

TEST(QldIoWholeFiles, ReadAndWriteKeepEveryByte) {
  TestEnv::TempDir dir;
  const std::string file = dir / "data.bin";
  const std::string bytes("a\0b\r\n\xff\x93\xfa", 8);
  QldIo::WriteStringToFile(bytes, file);
  EXPECT_EQ(QldIo::ReadFileToString(file), bytes);
  QldIo::WriteStringToFile("", file);
  EXPECT_EQ(QldIo::ReadFileToString(file), "");
  EXPECT_EQ(Names(dir.Str()), std::vector<std::string>{"data.bin"});  // no temporary left behind

  EXPECT_EQ(CodeOf([&] { QldIo::ReadFileToString(dir / "missing"); }), ENOENT);
  EXPECT_EQ(CodeOf([&] { QldIo::ReadFileToString(dir.Str()); }), EISDIR);
  EXPECT_THROW(QldIo::ReadFileToString(dir / "missing"), EInOutError);
}

// A side text can be anything a link points to: only regular files are read,
// a FIFO without a writer never holds the reader up, and nothing past the
// cap is taken in.
TEST(QldIoWholeFiles, OnlyRegularFilesUpToTheCapAreRead) {
  TestEnv::TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, dir / "to-fifo.txt");
  fs::create_symlink("/dev/zero", dir / "to-zero.txt");
  const std::string huge = dir / "huge.txt";  // sparse: no disk space taken
  TestEnv::WriteFile(huge, "");
  fs::resize_file(huge, static_cast<uintmax_t>(Low::MaxWholeFileBytes) + 1);
  const std::string ten = dir / "ten.txt";
  TestEnv::WriteFile(ten, "0123456789");

  struct Case {
    std::string file;
    int64_t cap;
    int code;
    const char* logged;  // the log line's reason, nullptr for none
  } cases[] = {
      {fifo, Low::MaxWholeFileBytes, EINVAL, "not a regular file, not read: "},
      {dir / "to-fifo.txt", Low::MaxWholeFileBytes, EINVAL, "not a regular file, not read: "},
      {dir / "to-zero.txt", Low::MaxWholeFileBytes, EINVAL, "not a regular file, not read: "},
      {huge, Low::MaxWholeFileBytes, EFBIG, "file too big to read: "},
      {ten, 9, EFBIG, "file too big to read: "},
      {ten, 10, 0, nullptr},
      {dir.Str(), Low::MaxWholeFileBytes, EISDIR, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string bytes = "untouched";
    EXPECT_EQ(Low::ReadWholeFile(c.file, bytes, c.cap), c.code);
    EXPECT_EQ(bytes, c.code ? "untouched" : "0123456789");
    if (c.logged) {
      const std::string log = TestEnv::ReadFile(QldIo::LogFileName());
      EXPECT_NE(log.find(c.logged + c.file), std::string::npos) << log;
    }
  }
  EXPECT_EQ(CodeOf([&] { QldIo::ReadFileToString(dir / "to-fifo.txt"); }), EINVAL);
}

// Whole reads come back byte for byte whatever the size, at and around the
// size the reader takes in at a time, from the start and after a first piece.
TEST(QldIoWholeFiles, EverySizeReadsWhole) {
  TestEnv::TempDir dir;
  for (const size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{3 * 65536 + 7}}) {
    SCOPED_TRACE(size);
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i * 7 % 26);
    const std::string file = dir / ("f" + std::to_string(size));
    TestEnv::WriteFile(file, text);
    std::string bytes;
    ASSERT_EQ(Low::ReadWholeFile(file, bytes), 0);
    EXPECT_TRUE(bytes == text);
    Low::TFileReader r(file, Low::MaxWholeFileBytes);
    char first[3] = {};
    const int64_t got = r.Read(first, sizeof first);
    ASSERT_EQ(got, static_cast<int64_t>(std::min(size, sizeof first)));
    ASSERT_EQ(r.ReadRest(bytes), 0);
    EXPECT_TRUE(std::string(first, static_cast<size_t>(got)) + bytes == text);
  }
}

// Piece by piece: Read goes on where it stopped and gives less only at the
// end, ReadAt leaves that place alone, and the rest comes whole; a file over
// the cap is refused at opening, as a whole read refuses it.
TEST(QldIoWholeFiles, FileReadPieceByPiece) {
  TestEnv::TempDir dir;
  const std::string ten = dir / "ten.txt";
  TestEnv::WriteFile(ten, "0123456789");
  Low::TFileReader r(ten, 10);
  ASSERT_EQ(r.Error(), 0);
  EXPECT_EQ(r.Size(), 10);
  char b[4];
  ASSERT_EQ(r.Read(b, 4), 4);
  EXPECT_EQ(std::string(b, 4), "0123");
  ASSERT_EQ(r.ReadAt(8, b, 4), 2);
  EXPECT_EQ(std::string(b, 2), "89");
  ASSERT_EQ(r.Read(b, 4), 4);
  EXPECT_EQ(std::string(b, 4), "4567");
  std::string rest;
  EXPECT_EQ(r.ReadRest(rest), 0);
  EXPECT_EQ(rest, "89");
  EXPECT_EQ(r.Read(b, 4), 0);

  Low::TFileReader over(ten, 9);
  EXPECT_EQ(over.Error(), EFBIG);
  rest = "untouched";
  EXPECT_EQ(over.ReadRest(rest), EFBIG);
  EXPECT_EQ(rest, "untouched");
}

TEST(QldIoWholeFiles, StreamsReadFromThePositionAndWriteAll) {
  std::istringstream in("skip:rest of it");
  in.seekg(5);
  EXPECT_EQ(QldIo::ReadStreamToString(in), "rest of it");
  std::ostringstream out;
  QldIo::WriteStringToStream(std::string("x\0y", 3), out);
  EXPECT_EQ(out.str(), std::string("x\0y", 3));
  out.setstate(std::ios::badbit);
  EXPECT_THROW(QldIo::WriteStringToStream("z", out), EInOutError);
}

TEST(QldIoWholeFiles, AReadOnlyFileIsNotReplaced) {
  TestEnv::TempDir dir;
  const std::string file = dir / "locked.txt";
  TestEnv::WriteFile(file, "keep");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
  EXPECT_EQ(CodeOf([&] { QldIo::WriteStringToFile("new", file); }), EACCES);
  EXPECT_EQ(TestEnv::ReadFile(file), "keep");
}

// Names as long as the folder allows (250 bytes: 82 Japanese characters and
// ".txt"; 255 ASCII bytes) can be written, copied and have their blocks
// replaced: the temporary names stay within the limit.
TEST(QldIoWholeFiles, LongNamesCanBeWritten) {
  TestEnv::TempDir dir;
  std::string japanese;
  for (int i = 0; i < 82; ++i) japanese += "あ";
  const std::string names[] = {japanese + ".txt", std::string(251, 'n') + ".txt", std::string(255, 'm')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    const std::string file = dir / name;
    QldIo::WriteStringToFile("<k>\r\nold\r\n</k>\r\n", file);
    QldIo::WriteStringToFileRetry("<k>\r\nold\r\n</k>\r\n", file, 0, 0);
    EXPECT_EQ(TestEnv::ReadFile(file), "<k>\r\nold\r\n</k>\r\n");
    QldIo::CopyFileByStream(file, dir / "copy");
    QldIo::CopyFileByStream(dir / "copy", file);
    EXPECT_TRUE(QldIo::CopyFileTo(dir / "copy", file, false));
    std::string tempName;
    const int fd = Low::CreateTempBeside(file, tempName);
    ASSERT_GE(fd, 0) << tempName;
    ::close(fd);
    const std::string tempBase = fs::path(tempName).filename().string();
    EXPECT_LE(tempBase.size(), 255u);
    EXPECT_TRUE(Low::IsValidUtf8(tempBase)) << tempBase;  // never cut inside a character
    fs::remove(tempName);
    fs::remove(dir / "copy");
  }
  // The block of the Japanese name is replaced, its backup beside it.
  const std::string file = dir / names[0];
  QldIo::ReplaceBetweenMarkers("new\r\n", file, "<k>", "</k>");
  EXPECT_EQ(TestEnv::ReadFile(file), "<k>\r\nnew\r\n</k>\r\n");
  EXPECT_EQ(TestEnv::ReadFile(QldIo::ChangeFileExt(file, ".bak")), "<k>\r\nold\r\n</k>\r\n");
  EXPECT_EQ(Names(dir.Str()).size(), 4u);  // the three names and the backup; no temporary left
}

namespace {

// Reads the process's umask without changing it.
unsigned UmaskNow() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return ~0u;
  char line[256];
  unsigned mask = ~0u;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
  std::fclose(f);
  return mask;
}

} // namespace

// Another thread that makes a file meanwhile must never see a changed umask
// (it would make that file writable by everyone).
TEST(QldIoWholeFiles, WritersNeverChangeTheUmask) {
  const mode_t saved = ::umask(022);
  ASSERT_EQ(UmaskNow(), 022u);
  TestEnv::TempDir dir;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      EXPECT_EQ(Low::UsualFileMode(), 0644u);
      if (i % 64 == 0) QldIo::CopyFileByStream("/proc/self/status", dir / "copy.txt");
    }
  });
  int changed = 0;
  for (int i = 0; i < 3000; ++i) changed += UmaskNow() != 022u;
  stop = true;
  writer.join();
  ::umask(saved);
  EXPECT_EQ(changed, 0);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "copy.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(QldIoRetry, OnlyTransientFailuresAreTriedAgain) {
  struct Case {
    std::vector<int> results;  // what each attempt returns
    int32_t maxRetries;
    int expectCode;            // 0: success
    int expectAttempts;
  };
  const Case cases[] = {
      {{0}, 3, 0, 1},
      {{EBUSY, ETXTBSY, 0}, 5, 0, 3},
      {{EBUSY, EBUSY, EBUSY, EBUSY, 0}, 3, EBUSY, 4},  // gives up after MaxRetries retries
      {{EAGAIN, EINTR, ENOSPC, 0}, 10, ENOSPC, 3},      // a permanent error ends it at once
      {{EACCES, 0}, 100, EACCES, 1},
      {{ENOENT, 0}, 100, ENOENT, 1},
      {{EROFS, 0}, 100, EROFS, 1},
      {{EBUSY, 0}, 0, EBUSY, 1},
  };
  for (const Case& c : cases) {
    RetryWaits waits;
    int attempts = 0;
    const int code = CodeOf([&] {
      QldIo::RetryTransient([&] { return c.results[static_cast<size_t>(attempts++)]; }, "f", "write", c.maxRetries,
                            500);
    });
    EXPECT_EQ(code, c.expectCode) << "case with " << c.results.size() << " results";
    EXPECT_EQ(attempts, c.expectAttempts);
    EXPECT_EQ(waits.count, attempts - 1);
    EXPECT_EQ(waits.total, 500 * (attempts - 1));
  }
}

TEST(QldIoRetry, PermanentFileErrorsAreRaisedWithoutWaiting) {
  TestEnv::TempDir dir;
  RetryWaits waits;
  EXPECT_EQ(CodeOf([&] { QldIo::WriteStringToFileRetry("x", dir / "no/such/folder/f.txt", 100, 500); }), ENOENT);
  fs::create_directory(dir / "sub");
  EXPECT_EQ(CodeOf([&] { QldIo::WriteStringToFileRetry("x", dir / "sub", 100, 500); }), EISDIR);
  EXPECT_EQ(waits.count, 0);

  QldIo::WriteStringToFileRetry("written", dir / "ok.txt", 100, 500);
  EXPECT_EQ(TestEnv::ReadFile(dir / "ok.txt"), "written");
  EXPECT_EQ(waits.count, 0);
}

TEST(QldIoPaths, WhatLiesAtAPathFollowsLinksAndADanglingLinkIsAFile) {
  using QldIo::TPathKind;
  TestEnv::TempDir dir;
  TestEnv::WriteFile(dir / "file", "x");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "file", dir / "to-file");
  fs::create_symlink(dir / "folder", dir / "to-folder");
  fs::create_symlink(dir / "gone", dir / "dangling");
  fs::create_symlink(dir / "loop", dir / "loop");
  fs::create_directory(dir / "closed");
  TestEnv::WriteFile(dir / "closed/inside", "x");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    TPathKind kind;
  } cases[] = {
      {"", TPathKind::Nothing},
      {dir / "missing", TPathKind::Nothing},
      {dir / "file/below", TPathKind::Nothing},  // a file is no folder
      {dir / "file", TPathKind::File},
      {dir / "fifo", TPathKind::File},
      {dir / "folder", TPathKind::Folder},
      {dir / "to-file", TPathKind::File},
      {dir / "to-folder", TPathKind::Folder},
      {dir / "dangling", TPathKind::File},  // it holds its name
      {dir / "loop", TPathKind::File},
      {dir / "closed/inside", TPathKind::Unknown},
  };
  TestEnv::TNoPermissionOverride asUser;
  fs::permissions(dir / "closed", fs::perms::none);
  for (const Case& c : cases) {
    EXPECT_EQ(QldIo::KindAt(c.path), c.kind) << c.path;
    EXPECT_EQ(QldIo::Occupied(c.kind), c.kind == TPathKind::File || c.kind == TPathKind::Folder);
  }
  fs::permissions(dir / "closed", fs::perms::owner_all);
  // A dangling link takes a numbered name as a file does.
  std::string name;
  int32_t n = 0;
  fs::create_symlink(dir / "nowhere", dir / "p000.png");
  QldIo::NextFreeNumberedName(dir.Str(), "png", "p", name, n, 3);
  EXPECT_EQ(name, dir / "p001.png");
}

TEST(QldIoFolders, ForceFileFolderMakesEveryMissingParent) {
  TestEnv::TempDir dir;
  const std::string file = dir / "a/b/c/file.txt";
  QldIo::ForceFileFolder(file);
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_FALSE(fs::exists(file));
  QldIo::ForceFileFolder(file);       // already there
  QldIo::ForceFileFolder("bare.txt");  // no folder part
  TestEnv::WriteFile(dir / "plain", "x");
  EXPECT_THROW(QldIo::ForceFileFolder(dir / "plain/inner/f.txt"), EFileError);
}

TEST(QldIoFolders, ForceFileFolderFromManyThreadsAtOnce) {
  // The picture cache's workers make the same level folders at the same time.
  TestEnv::TempDir dir;
  std::atomic<int> failures{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 40; ++i) {
        try {
          QldIo::ForceFileFolder(dir / ("n" + std::to_string(i) + "/a/b/c/d/f" + std::to_string(t)));
        } catch (const EFileError&) {
          ++failures;
        }
      }
    });
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(fs::is_directory(dir / "n39/a/b/c/d"));
}

namespace {

void SetMTime(const std::string& file, std::time_t t) {
  const timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

std::time_t MTime(const std::string& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0);
  return st.st_mtim.tv_sec;
}

mode_t Mode(const std::string& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0);
  return st.st_mode & 07777;
}

} // namespace

TEST(QldIoCopies, CopyByStreamMakesAFreshFileAndReplacesOnlyWhenComplete) {
  TestEnv::TempDir dir;
  const std::string src = dir / "src.jpg", dst = dir / "dst.jpg";
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  TestEnv::WriteFile(src, big);
  SetMTime(src, 1000000000);
  QldIo::CopyFileByStream(src, dst);
  EXPECT_EQ(TestEnv::ReadFile(dst), big);
  EXPECT_NE(MTime(dst), 1000000000);  // a fresh file, not the source's time

  TestEnv::WriteFile(src, "second");
  QldIo::CopyFileByStream(src, dst);
  EXPECT_EQ(TestEnv::ReadFile(dst), "second");

  // A missing source or a read-only target leaves the target as it was.
  EXPECT_EQ(CodeOf([&] { QldIo::CopyFileByStream(dir / "missing", dst); }), ENOENT);
  EXPECT_EQ(TestEnv::ReadFile(dst), "second");
  fs::permissions(dst, fs::perms::owner_read, fs::perm_options::replace);
  EXPECT_EQ(CodeOf([&] { QldIo::CopyFileByStream(src, dst); }), EACCES);
  EXPECT_EQ(CodeOf([&] { QldIo::CopyFileByStream(dir.Str(), dir / "x"); }), EISDIR);
  EXPECT_EQ(Names(dir.Str()), (std::vector<std::string>{"dst.jpg", "src.jpg"}));
}

TEST(QldIoCopies, CopyFileToKeepsTimeAndModeAndHonoursFailIfExists) {
  TestEnv::TempDir dir;
  const std::string src = dir / "a.png", dst = dir / "b.png";
  TestEnv::WriteFile(src, "picture");
  fs::permissions(src, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                  fs::perm_options::replace);
  SetMTime(src, 1200000000);
  ASSERT_TRUE(QldIo::CopyFileTo(src, dst, true));
  EXPECT_EQ(TestEnv::ReadFile(dst), "picture");
  EXPECT_EQ(MTime(dst), 1200000000);
  EXPECT_EQ(Mode(dst), 0640u);

  TestEnv::WriteFile(src, "changed");
  EXPECT_FALSE(QldIo::CopyFileTo(src, dst, true));
  EXPECT_EQ(TestEnv::ReadFile(dst), "picture");
  EXPECT_TRUE(QldIo::CopyFileTo(src, dst, false));
  EXPECT_EQ(TestEnv::ReadFile(dst), "changed");
  EXPECT_FALSE(QldIo::CopyFileTo(dir / "missing", dst, false));
  EXPECT_FALSE(QldIo::CopyFileTo(src, dir / "no/folder/c.png", false));
  EXPECT_EQ(Names(dir.Str()), (std::vector<std::string>{"a.png", "b.png"}));
}

TEST(QldIoCopies, MoveNeverReplacesAnExistingFile) {
  TestEnv::TempDir dir;
  TestEnv::WriteFile(dir / "a", "A");
  TestEnv::WriteFile(dir / "b", "B");
  EXPECT_FALSE(QldIo::MoveFileTo(dir / "a", dir / "b"));
  EXPECT_EQ(TestEnv::ReadFile(dir / "a"), "A");
  EXPECT_EQ(TestEnv::ReadFile(dir / "b"), "B");
  EXPECT_TRUE(QldIo::MoveFileTo(dir / "a", dir / "c"));
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_EQ(TestEnv::ReadFile(dir / "c"), "A");
  EXPECT_FALSE(QldIo::MoveFileTo(dir / "missing", dir / "d"));
  fs::create_directory(dir / "sub");
  EXPECT_TRUE(QldIo::MoveFileTo(dir / "sub", dir / "sub2"));
  EXPECT_TRUE(fs::is_directory(dir / "sub2"));
}

TEST(QldIoCopies, MoveAcrossFileSystemsCopiesAndRemoves) {
  struct stat here {}, shm {};
  TestEnv::TempDir dir;
  if (::stat(dir.Str().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second writable file system";
  const std::string other = "/dev/shm/quelda-move-" + std::to_string(getpid());
  TestEnv::WriteFile(dir / "pic.jpg", "bytes");
  SetMTime(dir / "pic.jpg", 1300000000);
  ASSERT_TRUE(QldIo::MoveFileTo(dir / "pic.jpg", other));
  EXPECT_FALSE(fs::exists(dir / "pic.jpg"));
  EXPECT_EQ(TestEnv::ReadFile(other), "bytes");
  EXPECT_EQ(MTime(other), 1300000000);
  TestEnv::WriteFile(dir / "pic.jpg", "again");
  EXPECT_FALSE(QldIo::MoveFileTo(dir / "pic.jpg", other));  // the target exists
  EXPECT_EQ(TestEnv::ReadFile(dir / "pic.jpg"), "again");
  fs::remove(other);
}

TEST(QldIoCopies, DeleteGoesToTheTrashAndAFailureKeepsTheFile) {
  TestEnv::TempDir dir;
  const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
  const std::string name = "trashed-" + std::to_string(getpid()) + ".jpg";
  TestEnv::WriteFile(dir / name, "gone but kept");
  ASSERT_TRUE(QldIo::DeleteToRecycleBin(dir / name));
  EXPECT_FALSE(fs::exists(dir / name));
  EXPECT_EQ(TestEnv::ReadFile((trash / "files" / name).string()), "gone but kept");
  EXPECT_TRUE(fs::exists(trash / "info" / (name + ".trashinfo")));

  // A board folder goes the same way.
  fs::create_directories(dir / "board.sndl");
  TestEnv::WriteFile(dir / "board.sndl/leaf.png", "leaf");
  EXPECT_TRUE(QldIo::DeleteToRecycleBin(dir / "board.sndl"));
  EXPECT_FALSE(fs::exists(dir / "board.sndl"));

  EXPECT_FALSE(QldIo::DeleteToRecycleBin(dir / "missing.jpg"));

  // No usable trash: the file stays where it is.
  fs::rename(trash, dir / "saved-trash");
  TestEnv::WriteFile(trash.string(), "not a folder");
  TestEnv::WriteFile(dir / "precious.jpg", "keep me");
  EXPECT_FALSE(QldIo::DeleteToRecycleBin(dir / "precious.jpg"));
  EXPECT_EQ(TestEnv::ReadFile(dir / "precious.jpg"), "keep me");
  fs::remove(trash);
  fs::rename(dir / "saved-trash", trash);
}

TEST(QldIoFileState, IsNewerSizeAndReadOnly) {
  TestEnv::TempDir dir;
  const std::string a = dir / "a", b = dir / "b";
  TestEnv::WriteFile(a, "12345");
  TestEnv::WriteFile(b, "");
  struct Case {
    std::time_t ta, tb;
    bool newer;
  };
  for (const Case& c : {Case{100, 200, true}, Case{200, 100, false}, Case{150, 150, true}}) {
    SetMTime(a, c.ta);
    SetMTime(b, c.tb);
    EXPECT_EQ(QldIo::IsNewer(a, b), c.newer) << c.ta << " " << c.tb;
  }
  EXPECT_TRUE(QldIo::IsNewer(dir / "missing", b));
  EXPECT_TRUE(QldIo::IsNewer(b, dir / "missing"));

  EXPECT_EQ(QldIo::FileSizeOf(a), 5);
  EXPECT_EQ(QldIo::FileSizeOf(dir / "missing"), 0);
  EXPECT_EQ(QldIo::FileSizeOf(dir.Str()), 0);
  fs::resize_file(b, int64_t{5} << 30);  // sparse, past 32 bits
  EXPECT_EQ(QldIo::FileSizeOf(b), int64_t{5} << 30);

  fs::permissions(a, fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
  EXPECT_TRUE(QldIo::ClearReadOnly(a));
  EXPECT_EQ(Mode(a), 0640u);
  EXPECT_TRUE(QldIo::ClearReadOnly(a));  // already writable: nothing to do
  EXPECT_TRUE(QldIo::ClearReadOnly(dir / "missing"));
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(QldIoNames, ComposeFileName) {
  struct Case {
    const char* file;
    const char* expect;
  };
  const Case cases[] = {
      {"/p/q/pic.jpg", "/p/q/x_pic_y.jpg"},   {"pic.jpg", "x_pic_y.jpg"},
      {"/p/q.d/noext", "/p/q.d/x_noext_y"},   {"/p/.hidden", "/p/x_.hidden_y"},
      {"/p/a.tar.gz", "/p/x_a.tar_y.gz"},     {"/p/", "/p/x__y"},
  };
  for (const Case& c : cases) EXPECT_EQ(QldIo::ComposeFileName(c.file, "x_", "_y"), c.expect) << c.file;
  EXPECT_EQ(QldIo::ChangeFileExt("/p/a.qld2", ".bak"), "/p/a.bak");
  EXPECT_EQ(QldIo::ChangeFileExt("/p.d/a", ".bak"), "/p.d/a.bak");
  EXPECT_EQ(QldIo::ExtractFileExt("/p/a.JPG"), ".JPG");
  EXPECT_EQ(QldIo::ExtractFileName("/p.d/a.JPG"), "a.JPG");
  EXPECT_EQ(QldIo::ExtractFileName("a.JPG"), "a.JPG");
  EXPECT_EQ(QldIo::ExtractFileName("/p/"), "");
}

TEST(QldIoNames, NormalFolderPathGivesOneSpellingPerFolder) {
  const std::string cwd = fs::current_path().string();
  struct Case {
    std::string folder;
    std::string normal;
  };
  const Case cases[] = {
      {"/srv/pool", "/srv/pool"},
      {"/srv/pool/", "/srv/pool"},
      {"/srv//pool///", "/srv/pool"},
      {"/srv/./pool/.", "/srv/pool"},
      {"/srv/x/../pool", "/srv/pool"},
      {"/", "/"},
      {"//", "/"},
      {"", ""},
      {"pool/", cwd + "/pool"},
      {"/写真/海/", "/写真/海"},
  };
  for (const Case& c : cases) EXPECT_EQ(QldIo::NormalFolderPath(c.folder), c.normal) << c.folder;
}

TEST(QldIoMarkers, ReplaceCreatesKeepsBackupAndAppendsWithoutAPair) {
  TestEnv::TempDir dir;
  const std::string file = dir / "quelda01.qld2";
  const char* open = "<queldatree syntax=\"2001a\">";
  const char* close = "</queldatree>";

  QldIo::ReplaceBetweenMarkers("one\r\n", file, open, close);
  EXPECT_EQ(TestEnv::ReadFile(file), "<queldatree syntax=\"2001a\">\r\none\r\n</queldatree>\r\n");
  EXPECT_EQ(Names(dir.Str()), std::vector<std::string>{"quelda01.qld2"});  // no .bak, no .$$$

  TestEnv::WriteFile(file, "head\r\n<queldatree syntax=\"2001a\">\r\nold\r\n</queldatree>\r\ntail");
  QldIo::ReplaceBetweenMarkers("new\r\n", file, open, close);
  EXPECT_EQ(TestEnv::ReadFile(file), "head\r\n<queldatree syntax=\"2001a\">\r\nnew\r\n</queldatree>\r\ntail");
  EXPECT_EQ(TestEnv::ReadFile(dir / "quelda01.bak"),
            "head\r\n<queldatree syntax=\"2001a\">\r\nold\r\n</queldatree>\r\ntail");
  EXPECT_EQ(QldIo::ReadBetweenMarkers(file, open, close), "\r\nnew\r\n");

  // Open marker without a close marker: the block goes after everything.
  TestEnv::WriteFile(file, "<queldatree syntax=\"2001a\">\r\nhalf");
  QldIo::ReplaceBetweenMarkers("x\r\n", file, open, close);
  EXPECT_EQ(TestEnv::ReadFile(file),
            "<queldatree syntax=\"2001a\">\r\nhalf<queldatree syntax=\"2001a\">\r\nx\r\n</queldatree>\r\n");
  EXPECT_EQ(TestEnv::ReadFile(dir / "quelda01.bak"), "<queldatree syntax=\"2001a\">\r\nhalf");
  EXPECT_EQ(Names(dir.Str()), (std::vector<std::string>{"quelda01.bak", "quelda01.qld2"}));

}

// A block replaced inside a user's file: every byte around it stays as it
// was, whatever the file's encoding, and the block takes the file's own
// encoding (CP932 for a Shift-JIS file).
TEST(QldIoMarkers, TheBytesAroundTheBlockKeepTheirEncoding) {
  TestEnv::TempDir dir;
  struct Case {
    const char* what;
    std::string before, after;  // the user's text around the block, as bytes
    std::string text;           // the new block's text (UTF-8)
    std::string written;        // the block's text as it lands in the file
  };
  const std::vector<Case> cases = {
      // "日本" and "末尾" in CP932; the block "値=日本" goes in as CP932 too.
      {"CP932", "\x93\xfa\x96\x7b\r\n", "\x96\x96\x94\xf6\r\n", "値=日本\r\n", "\x92\x6c=\x93\xfa\x96\x7b\r\n"},
      // "café" and "naïve" in Latin-1.
      {"Latin-1", "caf\xe9\r\n", "na\xefve\r\n", "title=v\r\n", "title=v\r\n"},
      // "日本語" in EUC-JP.
      {"EUC-JP", "\xc6\xfc\xcb\xdc\xb8\xec\r\n", "\xc6\xfc\xcb\xdc\r\n", "a=b\r\n", "a=b\r\n"},
      {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF日本\r\n", "末尾", "値=日本\r\n", "値=日本\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir / "side.txt";
    TestEnv::WriteFile(file, c.before + "<k>\r\nold\r\n</k>\r\n" + c.after);
    QldIo::ReplaceBetweenMarkers(c.text, file, "<k>", "</k>");
    EXPECT_EQ(TestEnv::ReadFile(file), c.before + "<k>\r\n" + c.written + "</k>\r\n" + c.after);
    EXPECT_EQ(QldIo::ReadBetweenMarkers(file, "<k>", "</k>"), "\r\n" + c.text);
  }

  // A character that CP932 has not: a file that was all CP932 becomes UTF-8
  // as a whole, nothing lost; in one with bytes that are not CP932 those
  // bytes stay, and so does the file's encoding: the character becomes "?".
  const std::string file = dir / "keys.txt";
  TestEnv::WriteFile(file, "\x93\xfa\x96\x7b\r\n<k>\r\nold\r\n</k>\r\n");
  QldIo::ReplaceBetweenMarkers("face=\U0001F600\r\n", file, "<k>", "</k>");
  EXPECT_EQ(TestEnv::ReadFile(file), "日本\r\n<k>\r\nface=\U0001F600\r\n</k>\r\n");
  const std::string damaged = "\x93\xfa\x96\x7b\x93\xfa\x96\x7b\xa0\xfd\r\n";
  TestEnv::WriteFile(file, damaged + "<k>\r\nold\r\n</k>\r\n");
  QldIo::ReplaceBetweenMarkers("face=\U0001F600 \u65E5\r\n", file, "<k>", "</k>");
  EXPECT_EQ(TestEnv::ReadFile(file), damaged + "<k>\r\nface=? \x93\xfa\r\n</k>\r\n");

  // The old block held the file's only bytes that are no UTF-8, and the new
  // one in CP932 ("\uFF97\u666F" is D7 8C 69) reads as UTF-8 too: the file
  // becomes UTF-8 as a whole, so the block reads back as it was written.
  TestEnv::WriteFile(file, "a\r\n<k>\r\n\x93\xfa\x96\x7b\r\n</k>\r\n");
  QldIo::ReplaceBetweenMarkers("\uFF97\u666F\r\n", file, "<k>", "</k>");
  EXPECT_EQ(QldIo::ReadBetweenMarkers(file, "<k>", "</k>"), "\r\n\uFF97\u666F\r\n");
  EXPECT_EQ(TestEnv::ReadFile(file), "a\r\n<k>\r\n\uFF97\u666F\r\n</k>\r\n");
}

// While the block is replaced, the file's name never goes missing: a reader
// at any moment finds either the old file or the new one under it.
TEST(QldIoMarkers, TheNameNeverGoesMissing) {
  TestEnv::TempDir dir;
  const std::string file = dir / "quelda01.qld2";
  TestEnv::WriteFile(file, "<k>\r\nold\r\n</k>\r\n");
  TestEnv::WriteFile(dir / "quelda01.bak", "older");
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.Str().c_str(), IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_CREATE), 0);

  QldIo::ReplaceBetweenMarkers("new\r\n", file, "<k>", "</k>");

  std::vector<std::string> gone;  // names that left the folder for a moment
  alignas(inotify_event) char buf[65536];
  for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
    for (char* p = buf; p < buf + n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(p);
      if ((ev->mask & (IN_MOVED_FROM | IN_DELETE)) && ev->len > 0) gone.emplace_back(ev->name);
      p += sizeof(inotify_event) + ev->len;
    }
  }
  ::close(watch);
  EXPECT_EQ(std::count(gone.begin(), gone.end(), "quelda01.qld2"), 0);
  EXPECT_EQ(TestEnv::ReadFile(file), "<k>\r\nnew\r\n</k>\r\n");
  EXPECT_EQ(TestEnv::ReadFile(dir / "quelda01.bak"), "<k>\r\nold\r\n</k>\r\n");
  EXPECT_EQ(Names(dir.Str()), (std::vector<std::string>{"quelda01.bak", "quelda01.qld2"}));
}

TEST(QldIoMarkers, AFailedReplaceNeverLosesTheOldFile) {
  TestEnv::TempDir dir;
  const std::string file = dir / "keys.txt";
  TestEnv::WriteFile(file, "<k>\r\nold\r\n</k>\r\n");
  // A backup name that cannot be freed: the old file must stay where it is.
  fs::create_directories(dir / "keys.bak/inner");
  EXPECT_THROW(QldIo::ReplaceBetweenMarkers("new\r\n", file, "<k>", "</k>"), EFileError);
  EXPECT_EQ(TestEnv::ReadFile(file), "<k>\r\nold\r\n</k>\r\n");
  EXPECT_EQ(TestEnv::ReadFile(dir / "keys.$$$"), "<k>\r\nnew\r\n</k>\r\n");

  // A file named *.bak keeps its backup under a name of its own.
  const std::string bak = dir / "notes.bak";
  TestEnv::WriteFile(bak, "<k>\r\nA\r\n</k>\r\n");
  QldIo::ReplaceBetweenMarkers("B\r\n", bak, "<k>", "</k>");
  EXPECT_EQ(TestEnv::ReadFile(bak), "<k>\r\nB\r\n</k>\r\n");
  EXPECT_EQ(TestEnv::ReadFile(dir / "notes.bak.bak"), "<k>\r\nA\r\n</k>\r\n");

  EXPECT_EQ(CodeOf([&] { QldIo::ReadBetweenMarkers(dir / "missing", "<k>", "</k>"); }), ENOENT);
}

TEST(QldIoMarkers, StreamsAndFiles) {
  struct Case {
    const char* input;
    const char* between;
    const char* replaced;
  };
  const Case cases[] = {
      {"a[x]b", "x", "a[T]b"},
      {"", "", "[T]"},
      {"a]x[b", "", "a]x[b[T]"},      // out of order
      {"a[x", "", "a[x[T]"},          // no close mark
      {"[1][2]", "1", "[T][2]"},      // the first pair counts
      // In CP932 "ー" is 81 5B: its second byte is no "[".
      {"\x81\x5b[x]\x81\x5b", "x", "\x81\x5b[T]\x81\x5b"},
  };
  for (const Case& c : cases) {
    std::istringstream in1(c.input), in2(c.input);
    EXPECT_EQ(QldIo::ReadStreamBetweenMarkers(in1, "[", "]"), c.between) << c.input;
    std::ostringstream out;
    QldIo::ReplaceBetweenMarkersInStream("T", "[", "]", out, in2);
    EXPECT_EQ(out.str(), c.replaced) << c.input;
  }
  TestEnv::TempDir dir;
  QldIo::ReplaceBetweenMarkersToFile("T", "[", "]", dir / "out", dir / "missing");
  EXPECT_EQ(TestEnv::ReadFile(dir / "out"), "[T]");
  TestEnv::WriteFile(dir / "in", "p[q]r");
  QldIo::ReplaceBetweenMarkersToFile("T", "[", "]", dir / "out", dir / "in");
  EXPECT_EQ(TestEnv::ReadFile(dir / "out"), "p[T]r");
  EXPECT_EQ(TestEnv::ReadFile(dir / "in"), "p[q]r");
}

TEST(QldIoNumbered, SplitTrailingDigits) {
  struct Case {
    const char* name;
    const char* head;
    int32_t digits, number;
  };
  for (const Case& c : {Case{"abc0042", "abc", 4, 42}, Case{"7", "", 1, 7}, Case{"scrn_2024_000", "scrn_2024_", 3, 0}}) {
    std::string head;
    int32_t digits = -1, number = -1;
    QldIo::SplitTrailingDigits(c.name, head, digits, number);
    EXPECT_EQ(head, c.head);
    EXPECT_EQ(digits, c.digits);
    EXPECT_EQ(number, c.number);
  }
  for (const char* bad : {"abc", "", "x99999999999"}) {
    std::string head = "kept";
    int32_t digits = 0, number = 0;
    EXPECT_THROW(QldIo::SplitTrailingDigits(bad, head, digits, number), EConvertError) << bad;
    EXPECT_EQ(head, "kept");
  }
}

TEST(QldIoNumbered, NextFreeNumberedName) {
  TestEnv::TempDir dir;
  TestEnv::WriteFile(dir / "img007.jpg", "");
  std::string result;
  int32_t n = 7;
  QldIo::NextFreeNumberedName(dir.Str(), ".jpg", "img", result, n, 3);
  EXPECT_EQ(result, dir / "img008.jpg");
  EXPECT_EQ(n, 9);

  n = 7;
  QldIo::NextFreeNumberedName(dir.Str() + "/", "jpg", "img", result, n, 3);  // Ext without its dot
  EXPECT_EQ(result, dir / "img008.jpg");
  n = 1234;
  QldIo::NextFreeNumberedName(dir.Str(), "png", "vcel", result, n, 2);  // wider than Digits
  EXPECT_EQ(result, dir / "vcel1234.png");
  EXPECT_EQ(n, 1235);
}

TEST(QldIoConfig, StripConfigComments) {
  std::string text = "; only a comment\r\n  RemoteTimeTable=http://h/t.txt ; trailing\r\n\r\n\tx\t\nlast";
  QldIo::StripConfigComments(text);
  EXPECT_EQ(text, "RemoteTimeTable=http://h/t.txt\r\nx\r\nlast\r\n");
  text = ";\r\n   \r\n";
  QldIo::StripConfigComments(text);
  EXPECT_EQ(text, "");
}
