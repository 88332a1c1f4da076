// Damaged or unusable walk files: a message where the walk cannot be used,
// and otherwise only the keys whose records are whole and sound.
#include "support/import_fixture.h"

#include <fstream>

#include "tools/walk_source.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

std::string root_with_keys(const std::string &count_and_channels, const std::string &records) {
  return ImportTest::rest_text("Character_Root", 1.0) + "BeginKeyframe " + count_and_channels + "\n" + records;
}

}  // namespace

// Files whose walk cannot be scaled: a message, no proxy; the first import's
// group stays.
TEST_F(ImportTest, UnusableFilesStopBeforeAnyProxy) {
  struct Case {
    const char *what;
    std::string text; // empty: the file does not exist
  } cases[] = {
      {"missing file", ""},
      {"no root", "Character_Foot_L RestChannels 24 0 1 BeginKeyframe 0 24\n"},
      {"rest height 0", rest_text("Character_Root", 0.0)},
      {"rest height not a number", "Character_Root RestChannels 24 0 high\n"},
      {"rest height NaN", "Character_Root RestChannels 24 0 nan\n"},
      {"no RestChannels", "Character_Root BeginKeyframe 0 24\n"},
      {"ends after RestChannels", "Character_Root RestChannels 24"},
      {"empty file", " "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    host.clear_messages();
    size_t objects = host.objects().size();
    std::string path = c.text.empty() ? (dir / "absent.txt").string() : write("Bad.txt", c.text);
    ASSERT_EQ(press_with(path), 0);
    ASSERT_FALSE(host.messages().empty());
    EXPECT_EQ(host.messages().back().title, "Error");
    EXPECT_EQ(host.messages().back().flags, 0x400u);
    EXPECT_EQ(host.objects().size(), objects);
    EXPECT_EQ(host.find("COGProxy"), 0);
    EXPECT_EQ(record()->Walks, 1);
    EXPECT_NE(host.find_group("Master_Ambler"), 0);
  }
}

// The key count and the records are not trusted: keys come only from whole
// records, as many as the file holds, and never from one that is damaged.
TEST_F(ImportTest, DamagedKeyBlocksGiveOnlySoundKeys) {
  const std::string good1 = key_record(0, {0, 1.5, 0, 0, 0, 0});
  const std::string good2 = key_record(6, {0, 2.0, 0, 0, 0, 0});
  std::string cut = key_record(12, {0, 3, 0, 0, 0, 0});
  cut.resize(cut.size() / 2);
  std::string bad_value = key_record(12, {0, 3, 0, 0, 0, 0});
  bad_value.replace(bad_value.find("3.000000"), 8, "3.0x0000");
  std::string bad_curve = key_record(12, {0, 3, 0, 0, 0, 0});
  bad_curve.replace(bad_curve.find(" 0 0 0 0 0 0 0 0 0 0 0 0"), 8, " 0 0 0 spline");
  struct Case {
    const char *what;
    std::string text;
    int keys;
  } cases[] = {
      {"negative count", root_with_keys("-3 24", good1 + good2), 1},
      {"huge count, two records", root_with_keys("2147483647 24", good1 + good2), 2},
      {"count beyond 32 bits", root_with_keys("99999999999 24", good1 + good2), 1},
      {"count not a number", root_with_keys("two 24", good1 + good2), 1},
      {"truncated record", root_with_keys("3 24", good1 + good2 + cut), 2},
      {"value not a number", root_with_keys("3 24", good1 + good2 + bad_value), 2},
      {"curve type not a number", root_with_keys("3 24", good1 + good2 + bad_curve), 2},
      {"no key block at all", rest_text("Character_Root", 1.0), 1},
      {"binary tail", root_with_keys("2 24", good1 + std::string("\x00\x01\xfe\xff\x7f", 5) + good2), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    kvh::Host fresh;
    ASSERT_EQ(fresh.load(plugin_path()).result, 0);
    kvh::Obj i = fresh.create_instance();
    fresh.build_panel(i);
    kvh::Obj cog_obj = fresh.create_object("Null", "COG");
    fresh.set_static(cog_obj, 1, 1.0);
    static_cast<EffectData *>(fresh.type_data(i))->COG = cog_obj;
    kvh::dialog_answer(write("Keys.txt", c.text));
    ASSERT_EQ(fresh.press("Ambler", "Add Walk", i), 0);
    kvh::Obj proxy = fresh.find("COGProxy");
    ASSERT_NE(proxy, 0);
    ASSERT_EQ(fresh.key_count(proxy), c.keys);
    for (int k = 0; k < fresh.key_count(proxy); ++k) {
      double y = fresh.key_value(proxy, k, 1);
      EXPECT_TRUE(y == 0.0 || std::abs(y - 0.5) < 1e-6 || std::abs(y - 1.0) < 1e-6) << y;
    }
    EXPECT_EQ(fresh.channel_end(proxy, 1), kvh::kEndRepeat);
  }
}

// Channels per key other than 24 and 12 are read as six channel records.
TEST_F(ImportTest, ChannelCountsOfAnyValue) {
  for (int k : {24, 12, 6, 7, 0, -5}) {
    SCOPED_TRACE(k);
    kvh::Host fresh;
    ASSERT_EQ(fresh.load(plugin_path()).result, 0);
    kvh::Obj i = fresh.create_instance();
    fresh.build_panel(i);
    kvh::Obj cog_obj = fresh.create_object("Null", "COG");
    fresh.set_static(cog_obj, 1, 1.0);
    static_cast<EffectData *>(fresh.type_data(i))->COG = cog_obj;
    std::string text = root_with_keys("2 " + std::to_string(k),
                                      key_record(0, {0, 1.5, 0, 0, 0, 0}, k) + key_record(8, {0, 2, 0, 0, 0, 0}, k));
    kvh::dialog_answer(write("K.txt", text));
    fresh.press("Ambler", "Add Walk", i);
    kvh::Obj proxy = fresh.find("COGProxy");
    ASSERT_EQ(fresh.key_count(proxy), 2);
    EXPECT_EQ(fresh.key_frame(proxy, 1), 8.0);
    EXPECT_NEAR(fresh.key_value(proxy, 1, 1), 1.0, 1e-6);
  }
}

// Words of any length are one word: a long one neither overflows nor matches.
TEST_F(ImportTest, LongWordsAreHarmless) {
  std::string longword(5000, 'C');
  std::string text = longword + " Character_Root" + longword + " " + rest_text("Character_Root", 1.0) + longword +
                     " BeginKeyframe 1 24\n" + key_record(0, {0, 1.5, 0, 0, 0, 0}) +
                     "Character_FK_Chest BeginKeyframe 1 24 " + std::string(300, '7') + " 0 Key\n";
  ASSERT_EQ(press_with(write("Long.txt", text)), 0);
  EffectData *r = record();
  ASSERT_EQ(host.key_count(r->COGProxy), 1);
  EXPECT_NEAR(host.key_value(r->COGProxy, 0, 1), 0.45, 1e-6);
  EXPECT_EQ(host.key_count(r->ChestProxy), 1); // the overlong frame word is not a number
  EXPECT_EQ(host.key_frame(r->ChestProxy, 0), 0.0);
}

#if defined(_WIN32)
namespace {

bool under_wine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// A pipe with a server that never writes: reading it would wait forever.
struct SilentPipe {
  std::string name = "\\\\.\\pipe\\ambler_silent_" + std::to_string(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_NOWAIT, 4, 0, 0, 0, nullptr);
  ~SilentPipe() {
    if (server != INVALID_HANDLE_VALUE) CloseHandle(server);
  }
};

}  // namespace
#endif

// What is not a regular file, or is larger than any walk, is refused at
// once with the import's message and the reason on a second line: nothing
// is read from it, and a FIFO, a pipe or a device never blocks the import.
// On Windows a device name opens the device in every folder and with any
// extension.
TEST_F(ImportTest, HostileNamesAreRefusedWithTheirReason) {
  const std::string folder_reason = "It is a folder, not a file.";
  const std::string device_reason = "It is a device, not a regular file.";
  const std::string pipe_reason = "It is a FIFO or pipe, not a regular file.";
  std::filesystem::path folder = dir / "folder.txt";
  std::filesystem::create_directories(folder);
  std::filesystem::path huge = dir / "huge.txt";
  { std::ofstream(huge) << "Character_Root "; }
  std::filesystem::resize_file(huge, SceneTextMaxBytes + 1); /* sparse: costs no disk */
  struct Case {
    std::string path;
    std::string reason;
  };
  std::vector<Case> cases = {
      {folder.string(), folder_reason},
      {huge.string(), "It is larger than 256 MiB, more than any walk file holds."},
      {(dir / "absent.txt").string(), "It does not exist."},
      {(dir / "absent" / "walk.txt").string(), "It does not exist."},
  };
#if defined(_WIN32)
  for (const char *name : {"COM1", "AUX", "CON", "NUL", "LPT1", "PRN", "com1.txt", "Aux.walk.txt", "nul ", "COM9:",
                           "CONOUT$"})
    cases.push_back({name, device_reason});
  cases.push_back({(dir / "COM1.txt").string(), device_reason});
  cases.push_back({(dir / "lpt2").string() + ".scene", device_reason});
  cases.push_back({"\\\\.\\NUL", device_reason});
  SilentPipe pipe;
  ASSERT_NE(pipe.server, INVALID_HANDLE_VALUE);
  cases.push_back({pipe.name, pipe_reason});
  if (under_wine()) {
    // The Unix side as Wine shows it: Z: is the root folder.
    cases.push_back({"Z:\\dev\\zero", device_reason});
    cases.push_back({"Z:/dev/null", device_reason});
  }
#else
  std::filesystem::path fifo = dir / "fifo.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::path zero_link = dir / "zero.txt";
  std::filesystem::create_symlink("/dev/zero", zero_link);
  cases.push_back({fifo.string(), pipe_reason});
  cases.push_back({"/dev/zero", device_reason});
  cases.push_back({zero_link.string(), device_reason});
  cases.push_back({"/dev/tty", device_reason});
  // A name Windows keeps for a device is an ordinary file here.
  write("COM1.txt", rest_text("Character_Root", 1.0));
#endif
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    host.clear_messages();
    size_t objects = host.objects().size();
    ASSERT_EQ(press_with(c.path), 0);
    EXPECT_TRUE(has_message("Error", "The file " + c.path + " could not be read.\n" + c.reason))
        << (host.messages().empty() ? "no message" : host.messages().back().text);
    EXPECT_EQ(host.objects().size(), objects);
    EXPECT_EQ(record()->Walks, 1);
  }
#if !defined(_WIN32)
  ASSERT_EQ(press_with((dir / "COM1.txt").string()), 0);
  EXPECT_EQ(record()->Walks, 2);
#endif
}

// A file that may not be read says so.  Run as another user, since root
// reads everything.
TEST_F(ImportTest, AnUnreadableWalkFileSaysSo) {
#if defined(_WIN32)
  GTEST_SKIP() << "file permissions for another user are a POSIX case";
#else
  std::string path = write("private.txt", rest_text("Character_Root", 1.0));
  std::filesystem::permissions(path, std::filesystem::perms::owner_write);
  if (geteuid() == 0) {
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    std::cout.flush();
    pid_t child = fork();
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      press_with(path);
      _exit(has_message("Error", "The file " + path + " could not be read.\nIt may not be read (permission denied).")
                ? 0
                : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot become the user nobody here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
  } else {
    press_with(path);
    EXPECT_TRUE(has_message("Error", "The file " + path + " could not be read.\nIt may not be read (permission denied)."));
  }
#endif
}

// The file is read as its bytes on every platform: carriage returns and a
// Ctrl-Z are characters like any other, so a file written on Windows, or
// one with a stray end-of-file mark, imports as the same walk everywhere.
TEST_F(ImportTest, CarriageReturnsAndCtrlZAreOnlyCharacters) {
  const std::string lf = rest_text("Character_Root", 1.0) + "BeginKeyframe 2 24\n" +
                         key_record(0, {0, 1.5, 0, 0, 0, 0}) + key_record(6, {0, 2.0, 0, 0, 0, 0}) +
                         "\x1a\nCharacter_FK_Chest BeginKeyframe 1 24\n" + key_record(3, {0.5, 0, 0, 0, 0, 0});
  std::string crlf;
  for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  std::string cr_only = crlf;
  for (size_t at; (at = cr_only.find("\r\n")) != std::string::npos;) cr_only.erase(at + 1, 1);
  for (const std::string &text : {crlf, cr_only}) {
    kvh::Host fresh;
    ASSERT_EQ(fresh.load(plugin_path()).result, 0);
    kvh::Obj i = fresh.create_instance();
    fresh.build_panel(i);
    EffectData *r = static_cast<EffectData *>(fresh.type_data(i));
    r->COG = fresh.create_object("Null", "COG");
    r->Chest = fresh.create_object("Null", "Chest");
    fresh.set_static(r->COG, 1, 1.0);
    kvh::dialog_answer(write("Windows.txt", text));
    ASSERT_EQ(fresh.press("Ambler", "Add Walk", i), 0);
    kvh::Obj root = fresh.find("COGProxy"), chest = fresh.find("ChestProxy");
    ASSERT_EQ(fresh.key_count(root), 2);
    EXPECT_NEAR(fresh.key_value(root, 1, 1), 1.0, 1e-6);
    ASSERT_EQ(fresh.key_count(chest), 1) << "the part after the Ctrl-Z is read";
    EXPECT_EQ(fresh.key_frame(chest, 0), 3.0);
    EXPECT_NEAR(fresh.key_value(chest, 0, 0), 0.5, 1e-6);
  }
}
