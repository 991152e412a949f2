#include "config/session_list.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace tessaly::config {
namespace {

using tessaly::testing::TempDir;

class SessionListTest : public ::testing::Test {
 protected:
  TempDir dir;
  ProfileStore store{dir.File("Tessaly.INI")};
  SessionList sessions{store, "/home/op/Videos/DVR/"};
  ActiveConfig config;

  SessionRecord Record(std::string ip, int maxCh = 4) {
    SessionRecord r;
    r.ip = std::move(ip);
    r.MaxCh = maxCh;
    r.RecPath = "/rec/";
    return r;
  }

  void StartUp() { LoadStartupConfig(sessions, dir.File("Time.ini"), dir.path(), config); }
};

TEST_F(SessionListTest, FreshSystemStartsWithSessionZeroDefaults) {
  EXPECT_EQ(config.channelCount, 16);  // before any configuration is read
  StartUp();
  EXPECT_EQ(config.index, 0);
  EXPECT_EQ(config.count, 0);
  EXPECT_EQ(config.ip, "");
  EXPECT_EQ(config.avPort, 5000);
  EXPECT_EQ(config.cmdPort, 5001);
  EXPECT_EQ(config.RecPath, "/home/op/Videos/DVR/");
  EXPECT_EQ(config.OneCh, 1);
  EXPECT_EQ(config.MaxCh, 4);
  EXPECT_EQ(config.channelCount, 16);
  EXPECT_EQ(config.AVI_frame, 15);
  EXPECT_EQ(config.AVI_fccsel, 0);
  EXPECT_EQ(config.AVI_codec, "");
  EXPECT_EQ(config.reconnectEnabled, 0);
  EXPECT_EQ(config.executableDir, dir.path());
  EXPECT_TRUE(sessions.ListSessions().empty());
  // Reading writes nothing.
  EXPECT_EQ(dir.List(), "");
}

TEST_F(SessionListTest, StartUpReadsTheCurrentSessionAndTimeIni) {
  dir.Write("Tessaly.INI",
            "[Main]\nindex=1\ncount=2\nLanguage=3\n"
            "[INDEX_1]\nip=cam.local\navPort=70000\ncmdPort=5011\nMaxCh=2\nOneCh=0\n"
            "ConnCheck=1\nNetworkMode=2\nAVI_fccsel=-2\nAVI_codec=Motion JPEG\nAVI_frame=25\n");
  dir.Write("Time.ini", "[MAIN]\nConnectTime=2\n");
  StartUp();
  EXPECT_EQ(config.index, 1);
  EXPECT_EQ(config.count, 2);
  EXPECT_EQ(config.Language, 3);  // the stored value, unreduced
  EXPECT_EQ(config.ip, "cam.local");
  EXPECT_EQ(config.avPort, static_cast<std::uint16_t>(70000));  // truncated to 16 bits
  EXPECT_EQ(config.cmdPort, 5011);
  EXPECT_EQ(config.MaxCh, 2);
  EXPECT_EQ(config.channelCount, 8);
  EXPECT_EQ(config.OneCh, 0);
  EXPECT_EQ(config.AVI_fccsel, 0);
  EXPECT_EQ(config.AVI_codec, "Motion JPEG");
  EXPECT_EQ(config.AVI_frame, 25);
  // Set only when a connection is made through the settings dialog.
  EXPECT_EQ(config.ConnCheck, 0);
  EXPECT_EQ(config.NetworkMode, 0);
  EXPECT_EQ(config.reconnectEnabled, 1);
  EXPECT_EQ(config.reconnectPeriodMs, 120000);
}

TEST(ChannelCount, FromMaxChPosition) {
  const int cases[][2] = {{0, 1}, {1, 4}, {2, 8}, {3, 9}, {4, 16}, {7, 16}, {-1, 16}};
  for (const auto& c : cases) EXPECT_EQ(ChannelCountForMaxCh(c[0]), c[1]) << c[0];
}

TEST_F(SessionListTest, MaxChSevenInTheFileGivesSixteenChannels) {
  dir.Write("Tessaly.INI", "[Main]\ncount=1\n[INDEX_0]\nMaxCh=7\n");
  StartUp();
  EXPECT_EQ(config.channelCount, 16);
}

TEST_F(SessionListTest, NewIpIsAppendedKnownIpRewritesItsSection) {
  ASSERT_EQ(sessions.SaveSession(Record("10.0.0.1"), config), 0);
  ASSERT_EQ(sessions.SaveSession(Record("10.0.0.2"), config), 1);
  EXPECT_EQ(config.count, 2);

  SessionRecord changed = Record("10.0.0.1", 2);
  changed.avPort = 5010;
  changed.cmdPort = 5011;
  changed.ConnectPorts = 1;
  changed.NetworkMode = 2;
  changed.AVI_codec = "x264";
  EXPECT_EQ(sessions.SaveSession(changed, config), 0);
  EXPECT_EQ(config.index, 0);
  EXPECT_EQ(sessions.Count(), 2);
  EXPECT_EQ(store.GetProfileInt("Main", "index", -1), 0);
  EXPECT_EQ(store.GetProfileInt("Main", "NetworkMode", -1), 2);
  EXPECT_EQ(store.GetProfileInt("Main", "ConnectPorts", -1), 1);

  const SessionRecord back = sessions.ReadSession(0);
  EXPECT_EQ(back.index, 0);
  EXPECT_EQ(back.MaxCh, 2);
  EXPECT_EQ(back.avPort, 5010);
  EXPECT_EQ(back.cmdPort, 5011);
  EXPECT_EQ(back.ConnectPorts, 1);
  EXPECT_EQ(back.AVI_codec, "x264");
  EXPECT_EQ(sessions.ListSessions(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
}

TEST_F(SessionListTest, IpMatchIsExactAndCaseSensitive) {
  sessions.SaveSession(Record("dvr.example"), config);
  EXPECT_EQ(sessions.FindSession("dvr.example"), 0);
  EXPECT_EQ(sessions.FindSession("DVR.example"), -1);
  EXPECT_EQ(sessions.FindSession("dvr.exampl"), -1);
  EXPECT_EQ(sessions.SaveSession(Record("DVR.example"), config), 1);
  EXPECT_EQ(sessions.Count(), 2);
}

TEST_F(SessionListTest, TwentyFiveSessionsAtMost) {
  for (int i = 0; i < kMaxSessions; ++i) {
    ASSERT_EQ(sessions.SaveSession(Record("10.0.0." + std::to_string(i)), config), i);
  }
  const std::string before = dir.Read("Tessaly.INI");
  EXPECT_EQ(sessions.SaveSession(Record("10.0.1.1"), config), -1);
  EXPECT_EQ(sessions.Count(), 25);
  EXPECT_EQ(dir.Read("Tessaly.INI"), before);  // nothing written
  // A known address still saves into its own section.
  EXPECT_EQ(sessions.SaveSession(Record("10.0.0.7", 0), config), 7);
  EXPECT_EQ(sessions.ReadSession(7).MaxCh, 0);
}

TEST_F(SessionListTest, CountBeyondTheLimitIsBounded) {
  dir.Write("Tessaly.INI", "[Main]\ncount=100000\n");
  EXPECT_EQ(sessions.Count(), kMaxSessions);
  EXPECT_EQ(sessions.ListSessions().size(), 25u);
}

TEST_F(SessionListTest, RemovingSessionZeroOfThreeMovesTheOthersDown) {
  for (const char* ip : {"a", "b", "c"}) sessions.SaveSession(Record(ip), config);
  ASSERT_EQ(sessions.RemoveSession(0), 1);
  EXPECT_EQ(sessions.Count(), 2);
  EXPECT_EQ(store.GetProfileInt("Main", "index", -1), 0);
  EXPECT_EQ(sessions.ListSessions(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(sessions.ReadSession(0).index, 0);
  EXPECT_EQ(sessions.ReadSession(1).index, 1);
  // The highest section stays in the file, beyond count.
  EXPECT_EQ(store.GetProfileString("INDEX_2", "ip"), "c");
  EXPECT_EQ(store.GetProfileInt("INDEX_2", "index", -1), 2);
}

TEST_F(SessionListTest, RemovalNeedsTwoSessionsAndAValidNumber) {
  sessions.SaveSession(Record("only"), config);
  EXPECT_EQ(sessions.RemoveSession(0), 0);
  EXPECT_EQ(sessions.Count(), 1);
  sessions.SaveSession(Record("second"), config);
  for (int k : {-1, 2, 99}) EXPECT_EQ(sessions.RemoveSession(k), 0) << k;
  EXPECT_EQ(sessions.RemoveSession(1), 1);
  EXPECT_EQ(sessions.ListSessions(), (std::vector<std::string>{"only"}));
}

TEST_F(SessionListTest, LoadSessionToActiveLeavesChannelCount) {
  SessionRecord r = Record("10.1.1.1", 0);
  r.ConnCheck = 1;
  r.NetworkMode = 1;
  sessions.SaveSession(r, config);
  config.channelCount = 9;
  sessions.LoadSessionToActive(0, config);
  EXPECT_EQ(config.ip, "10.1.1.1");
  EXPECT_EQ(config.MaxCh, 0);
  EXPECT_EQ(config.ConnCheck, 1);
  EXPECT_EQ(config.NetworkMode, 1);
  EXPECT_EQ(config.channelCount, 9);
}

TEST_F(SessionListTest, PasswordAndUserAreNeverWritten) {
  sessions.SaveSession(Record("10.0.0.1"), config);
  const std::string text = dir.Read("Tessaly.INI");
  for (const char* word : {"pass", "Pass", "user", "User"}) {
    EXPECT_EQ(text.find(word), std::string::npos) << word;
  }
}

TEST_F(SessionListTest, LanguageChoiceIsReducedInMemory) {
  const int cases[][2] = {{0, 0}, {1, 0}, {2, 1}, {5, 1}};
  for (const auto& c : cases) {
    sessions.WriteLanguageChoice(c[0], 0x0407, config);
    EXPECT_EQ(config.Language, c[1]) << c[0];
    EXPECT_EQ(store.GetProfileInt("Main", "Language", -1), c[0]);
  }
  EXPECT_EQ(sessions.StoredLanguageId(), 0x0407);
}

TEST(PortPairs, PositionGivesAvAndCommandPort) {
  EXPECT_EQ(PortPairAt(0).avPort, 5000);
  EXPECT_EQ(PortPairAt(0).cmdPort, 5001);
  EXPECT_EQ(PortPairAt(7).avPort, 5070);
  EXPECT_EQ(PortPairAt(19).avPort, 5190);
  EXPECT_EQ(PortPairAt(19).cmdPort, 5191);
  const auto labels = PortPairLabels();
  ASSERT_EQ(labels.size(), 20u);
  EXPECT_EQ(labels.front(), "5000");
  EXPECT_EQ(labels[1], "5010");
  EXPECT_EQ(labels.back(), "5190");
}

}  // namespace
}  // namespace tessaly::config
