// Every output of the command line and the host is written whole through a
// fresh temporary file, never through a link or onto a special file; every
// input is read only from a regular file of bounded size.  Each writer and
// reader is run against the same table of hostile targets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "files.h"
#include "picture.h"
#include "sample_walks.h"
#include "scene_file.h"
#include "scene_report.h"
#include "script.h"
#include "session.h"
#include "support/cli_session.h"
#include "support/plugin_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> entries(const fs::path &dir) {
  std::set<std::string> names;
  for (const fs::directory_entry &e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// One way of writing a file: run on a target path, it answers the error ("" when it wrote).
struct Writer {
  const char *what;
  std::function<std::string(const fs::path &target)> write;
};

// One way of reading a file: the error ("" when it read).
struct Reader {
  const char *what;
  std::function<std::string(const fs::path &source)> read;
};

class CliFilesTest : public CliSession {
 protected:
  void SetUp() override {
    CliSession::SetUp();
    kalvern::run_script(*session, "instance\nplay 0 2\n", "setup.kvs");
  }

  // Every output: the script's commands, the host's scene and sample walk
  // writers and the command line's own functions.  The sample walks go to
  // the folder of the target, which is named after the first walk.
  std::vector<Writer> writers() {
    std::vector<Writer> w = {
        {"save", [this](const fs::path &t) { return failure("save \"" + t.string() + "\""); }},
        {"export csv", [this](const fs::path &t) { return failure("export csv \"" + t.string() + "\""); }},
        {"export summary", [this](const fs::path &t) { return failure("export summary \"" + t.string() + "\""); }},
        {"walks", [this](const fs::path &t) { return failure("walks \"" + t.parent_path().string() + "\""); }},
        {"host save_scene",
         [this](const fs::path &t) {
           std::string error;
           return kvh::save_scene(session->host(), t.string(), &error) ? "" : error;
         }},
        {"host write_sample_walks",
         [](const fs::path &t) {
           std::string error;
           return kvh::write_sample_walks(t.parent_path(), &error) ? "" : error;
         }},
        {"write_file_atomic",
         [](const fs::path &t) {
           std::string error;
           return kalvern::write_file_atomic(t, "text\n", &error) ? "" : error;
         }},
    };
    if (kalvern::pictures_available()) {
      w.push_back({"export picture png", [this](const fs::path &t) {
                     return failure("export picture \"" + t.string() + "\"");
                   }});
      w.push_back({"export picture svg", [this](const fs::path &t) {
                     return failure("export picture \"" + t.string() + "\"");
                   }});
    }
    return w;
  }

  // The target of a writer in folder: the picture writers need their extension.
  static fs::path target_in(const fs::path &folder, const Writer &w) {
    std::string name = std::string(w.what).find("svg") != std::string::npos ? "out.svg"
                       : std::string(w.what).find("png") != std::string::npos ? "out.png"
                                                                               : kvh::sample_walks().front().file;
    return folder / name;
  }

  std::vector<Reader> readers() {
    return {
        {"read_file",
         [](const fs::path &p) {
           std::string text, error;
           return kalvern::read_file(p, &text, &error) ? "" : error;
         }},
        {"script load", [this](const fs::path &p) { return failure("load \"" + p.string() + "\""); }},
        {"inspect",
         [this](const fs::path &p) {
           try {
             kalvern::inspect_scene(*session, p.string());
           } catch (const kalvern::UserError &e) {
             return std::string(e.what());
           }
           return std::string();
         }},
        {"host load_scene",
         [](const fs::path &p) {
           kvh::Host h;
           std::string error;
           return kvh::load_scene(h, p.string(), &error) ? "" : error;
         }},
    };
  }
};

}  // namespace

// Over a regular file, or into an empty place, each writer leaves exactly
// the target, with the permissions of the file it replaced; a folder at the
// target is refused and left alone.
TEST_F(CliFilesTest, WritersReplaceOnlyRegularFiles) {
  for (const Writer &w : writers()) {
    SCOPED_TRACE(w.what);
    fs::path folder = dir / "plain";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::path target = target_in(folder, w);
    { std::ofstream(target) << "old"; }
    const fs::perms private_file = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(target, private_file);
    EXPECT_EQ(w.write(target), "");
    EXPECT_NE(contents(target), "old");
#if !defined(_WIN32)
    EXPECT_EQ(fs::status(target).permissions(), private_file) << "the replaced file's permissions are kept";
    // Not the set-user and set-group bits: what was written is no program of that user.
    const fs::perms program = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    fs::permissions(target, program | fs::perms::set_uid | fs::perms::set_gid);
    EXPECT_EQ(w.write(target), "");
    EXPECT_EQ(fs::status(target).permissions(), program);
#endif
    std::set<std::string> names = entries(folder);
    EXPECT_EQ(names.count(target.filename().string()), 1u);
    for (const std::string &n : names) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;

    fs::remove_all(folder);
    fs::create_directories(target);
    std::string error = w.write(target);
    EXPECT_NE(error.find("cannot write " + target.string() + ": it is a folder"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(entries(folder), std::set<std::string>{target.filename().string()});
  }
}

// Symbolic links, FIFOs and devices at the target are refused and stay as
// they were; links planted at the temporary names the writers once used
// are never written through; nothing is left behind.
TEST_F(CliFilesTest, WritersRefuseLinksAndSpecialFiles) {
#if defined(_WIN32)
  GTEST_SKIP() << "symbolic links, FIFOs and device nodes are POSIX cases";
#else
  fs::path victim = dir / "victim";
  struct Case {
    const char *what;
    std::function<void(const fs::path &target)> plant;
    const char *error; /* "" when the write succeeds */
  } cases[] = {
      {"links at the old temporary names",
       [&](const fs::path &t) {
         for (const char *suffix : {".part1", ".part2", ".part3", ".tmp", ".part"})
           fs::create_symlink(victim, fs::path(t.string() + suffix));
       },
       ""},
      {"symlinked target", [&](const fs::path &t) { fs::create_symlink(victim, t); }, "it is a symbolic link"},
      {"symlink to a device", [&](const fs::path &t) { fs::create_symlink("/dev/null", t); }, "it is a symbolic link"},
      {"FIFO", [&](const fs::path &t) { ASSERT_EQ(mkfifo(t.c_str(), 0600), 0); }, "it is a FIFO, not a regular file"},
      {"device node",
       [&](const fs::path &t) {
         if (mknod(t.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) fs::create_symlink("/dev/null", t);
       },
       "not a regular file"},
  };
  for (const Writer &w : writers())
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(w.what) + ", " + c.what);
      fs::path folder = dir / "hostile";
      fs::remove_all(folder);
      fs::create_directories(folder);
      { std::ofstream(victim) << "precious"; }
      fs::path target = target_in(folder, w);
      c.plant(target);
      std::set<std::string> before = entries(folder);
      fs::file_type type_before = fs::symlink_status(target).type();
      std::string error = w.write(target);
      EXPECT_EQ(contents(victim), "precious");
      if (*c.error) {
        EXPECT_NE(error.find("cannot write " + target.string() + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(fs::symlink_status(target).type(), type_before);
        EXPECT_EQ(entries(folder), before);
      } else {
        EXPECT_EQ(error, "");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        std::set<std::string> allowed = before;
        allowed.insert(target.filename().string());
        for (const kvh::SampleWalk &walk : kvh::sample_walks()) allowed.insert(walk.file);
        for (const std::string &n : entries(folder)) EXPECT_EQ(allowed.count(n), 1u) << n << " was left behind";
      }
    }
#endif
}

// A folder the user may not write to: a clear reason and nothing made.  The
// writer runs in a child process as the user nobody, since root may write
// anywhere.
TEST_F(CliFilesTest, WritersInAReadOnlyFolder) {
#if defined(_WIN32)
  GTEST_SKIP() << "file permissions for another user are a POSIX case";
#else
  char templ[] = "/tmp/kalvern_readonly_XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  fs::path folder = templ;
  bool as_root = geteuid() == 0;
  if (!as_root) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  else fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  for (const Writer &w : writers()) {
    SCOPED_TRACE(w.what);
    fs::path target = target_in(folder, w);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    std::cout.flush();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_fds[0]);
      if (as_root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
      std::string error = w.write(target);
      ssize_t put = write(pipe_fds[1], error.data(), error.size());
      (void)put;
      _exit(0);
    }
    close(pipe_fds[1]);
    std::string error;
    char buf[512];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) error.append(buf, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) {
      fs::remove_all(folder);
      GTEST_SKIP() << "cannot become the user nobody here";
    }
    EXPECT_NE(error.find("cannot write " + target.string() + ": cannot make a file in " + folder.string() +
                         ": Permission denied"),
              std::string::npos)
        << error;
    EXPECT_TRUE(fs::is_empty(folder));
  }
  fs::permissions(folder, fs::perms::owner_all);
  fs::remove_all(folder);
#endif
}

// Every reader refuses a folder and a file beyond the size limit (sparse:
// it costs no disk) at once, with its reason.
TEST_F(CliFilesTest, ReadersRefuseFoldersAndOversizedFiles) {
  fs::path folder = dir / "folder.scene";
  fs::create_directories(folder);
  fs::path huge = dir / "huge.scene";
  { std::ofstream(huge) << "KalvernScene 1 "; }
  fs::resize_file(huge, kalvern::kMaxInputBytes + 1);
  for (const Reader &r : readers()) {
    SCOPED_TRACE(r.what);
    std::string error = r.read(folder);
    EXPECT_NE(error.find(folder.string() + " is a folder"), std::string::npos) << error;
    error = r.read(huge);
    EXPECT_NE(error.find(huge.string() + " is larger than 512 MiB, the most a file read here may hold"),
              std::string::npos)
        << error;
  }
  // A small limit holds for a file of any size below the big one.
  std::string text, error;
  { std::ofstream(dir / "ten") << "0123456789"; }
  EXPECT_FALSE(kalvern::read_file(dir / "ten", &text, &error, 9));
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(kalvern::read_file(dir / "ten", &text, &error, 10)) << error;
  EXPECT_EQ(text, "0123456789");
}

// Endless and special sources: refused at once (a FIFO without a writer
// would block an open for reading), through a link too; a link to a
// regular file is read.
TEST_F(CliFilesTest, ReadersRefuseDevicesAndFifos) {
#if defined(_WIN32)
  GTEST_SKIP() << "devices and FIFOs are POSIX cases";
#else
  fs::path fifo = dir / "fifo.scene";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::path link = dir / "zero.scene";
  fs::create_symlink("/dev/zero", link);
  fs::path scene = dir / "good.scene";
  ASSERT_EQ(failure("save \"" + scene.string() + "\""), "");
  fs::path good_link = dir / "good-link.scene";
  fs::create_symlink(scene, good_link);
  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {"/dev/zero", "/dev/zero is a device, not a regular file"},
      {link, link.string() + " is a device, not a regular file"},
      {fifo, fifo.string() + " is a FIFO, not a regular file"},
      {good_link, ""},
  };
  for (const Reader &r : readers())
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(r.what) + ", " + c.path.string());
      std::string error = r.read(c.path);
      if (c.error.empty()) EXPECT_EQ(error, "");
      else EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
#endif
}

#if !defined(_WIN32)
namespace {

// Runs body in a child process and answers what it wrote to its pipe, with
// how the child ended in status.
std::string in_child(const std::function<std::string()> &body, int *status) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  std::cout.flush();
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string said = body();
    ssize_t put = write(fds[1], said.data(), said.size());
    (void)put;
    _exit(0);
  }
  close(fds[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(child, status, 0);
  return said;
}

}  // namespace
#endif

// Under a file-size limit (ulimit -f) every writer fails with its reason
// instead of being ended by SIGXFSZ, and leaves nothing behind.
TEST_F(CliFilesTest, WritersUnderAFileSizeLimitFailCleanly) {
#if defined(_WIN32)
  GTEST_SKIP() << "file-size limits are a POSIX case";
#else
  for (const Writer &w : writers()) {
    SCOPED_TRACE(w.what);
    fs::path folder = dir / "limited";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::path target = target_in(folder, w);
    int status = 0;
    std::string error = in_child(
        [&] {
          signal(SIGXFSZ, SIG_DFL);  // as a shell starts a program
          struct rlimit limit = {4, 4};
          setrlimit(RLIMIT_FSIZE, &limit);
          return w.write(target);
        },
        &status);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_NE(error.find("cannot write " + target.string() + ": the write failed: File too large"),
              std::string::npos)
        << error;
    EXPECT_TRUE(fs::is_empty(folder));
  }
#endif
}

// The temporary files of runs killed while they wrote a target are removed
// when the target is written again: only those, not a live writer's, not
// other names alike, not what a link leads to.
TEST_F(CliFilesTest, SavingAgainRemovesWhatKilledSavesLeft) {
  const fs::path folder = dir / "again";
  fs::create_directories(folder);
  const fs::path target = folder / "walk.scene";
  const fs::path victim = dir / "victim";
  { std::ofstream(victim) << "precious"; }
  auto plant = [&](const std::string &name) {
    std::ofstream(folder / name) << "planted";
    return name;
  };
  // A killed run's file: the target's temporary name, a 16-digit hex.
  const std::set<std::string> left_behind = {plant(".walk.scene.0123456789abcdef.tmp"),
                                             plant(".walk.scene.fedcba9876543210.tmp")};
  std::set<std::string> kept = {plant(".walk.scene.0123456789abcde.tmp"),   // 15 digits
                                plant(".walk.scene.0123456789abcdeg.tmp"),  // not a hex digit
                                plant(".walk.scene.0123456789abcdef.tmp~"), plant("walk.scene.0123456789abcdef.tmp"),
                                plant(".other.scene.0123456789abcdef.tmp")};
  fs::create_directories(folder / ".walk.scene.00000000000000aa.tmp");
  kept.insert(".walk.scene.00000000000000aa.tmp");
#if defined(_WIN32)
  // A live writer holds its file open without sharing it.
  kept.insert(plant(".walk.scene.1111111111111111.tmp"));
  HANDLE live = CreateFileW((folder / ".walk.scene.1111111111111111.tmp").c_str(), GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(live, INVALID_HANDLE_VALUE);
#else
  fs::create_symlink(victim, folder / ".walk.scene.2222222222222222.tmp");
  kept.insert(".walk.scene.2222222222222222.tmp");
  // A run killed in the middle of its write, and a live one still writing.
  auto writer_in_child = [&](int go_fd, int ready_fd) {
    std::cout.flush();
    pid_t child = fork();
    if (child == 0) {
      std::string error;
      bool ok = kalvern::write_with_atomic(
          target,
          [&](kalvern::OutputFile &out, std::string *) {
            char byte = 0;
            bool wrote = out.write(std::string(size_t{1} << 20, 'x')) && write(ready_fd, "r", 1) == 1 &&
                         read(go_fd, &byte, 1) == 1;
            return wrote;
          },
          &error);
      _exit(ok ? 0 : 1);
    }
    return child;
  };
  int go[2], ready[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(ready), 0);
  char byte = 0;
  pid_t killed = writer_in_child(go[0], ready[1]);
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  kill(killed, SIGKILL);
  int status = 0;
  waitpid(killed, &status, 0);
  std::set<std::string> after_kill;
  for (const std::string &n : entries(folder))
    if (left_behind.count(n) == 0 && kept.count(n) == 0) after_kill.insert(n);
  ASSERT_EQ(after_kill.size(), 1u) << "the killed run leaves its temporary file";
  pid_t live = writer_in_child(go[0], ready[1]);
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  std::set<std::string> live_file;
  for (const std::string &n : entries(folder))
    if (left_behind.count(n) == 0 && kept.count(n) == 0 && after_kill.count(n) == 0) live_file.insert(n);
  ASSERT_EQ(live_file.size(), 1u);
  kept.insert(*live_file.begin());
#endif

  std::string error;
  ASSERT_TRUE(kalvern::write_file_atomic(target, "saved again\n", &error)) << error;
  EXPECT_EQ(contents(target), "saved again\n");
  std::set<std::string> expected = kept;
  expected.insert(target.filename().string());
  EXPECT_EQ(entries(folder), expected);
  EXPECT_EQ(contents(victim), "precious");

#if defined(_WIN32)
  CloseHandle(live);
#else
  // The live writer finishes undisturbed.
  ASSERT_EQ(write(go[1], "g", 1), 1);
  waitpid(live, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(fs::file_size(target), size_t{1} << 20);
  for (int fd : {go[0], go[1], ready[0], ready[1]}) close(fd);
#endif
}

// Names are UTF-8 on every platform: what a script names is the file made
// and read, the message names it as written, and "Add Walk" imports from it.
TEST_F(CliFilesTest, NamesOutsideAsciiAreTheFilesMade) {
  const std::string names[] = {"ünï.scene", "Ünï 步行.scene"};
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    const fs::path file = dir / kvh::path_from_utf8(name);
    out.str("");
    ASSERT_EQ(failure("save \"" + name + "\"\nload \"" + name + "\"\nexport csv \"" + name + ".csv\""), "");
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_TRUE(fs::is_regular_file(dir / kvh::path_from_utf8(name + ".csv")));
    EXPECT_NE(out.str().find("wrote " + kvh::utf8_of(file) + "\n"), std::string::npos) << out.str();
    std::string error = failure("load \"missing " + name + "\"");
    EXPECT_NE(error.find("cannot open " + kvh::utf8_of(dir / kvh::path_from_utf8("missing " + name))),
              std::string::npos)
        << error;
  }
  const std::string walk = "Gänge_步行.txt";
  std::string error;
  ASSERT_TRUE(kalvern::write_file_atomic(dir / kvh::path_from_utf8(walk), kvh::sample_walks().front().text, &error))
      << error;
  EXPECT_EQ(failure("dialog \"" + walk + "\"\npress Ambler \"Add Walk\"\n"), "");
  EXPECT_NE(host().find("COGProxy"), 0) << "the walk was imported";
}
