// The demo game played through with vel-replay: every route to its ending, the choice that falls
// through to the others, saving at the festival and loading from the title and the closing card.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "tests/replay/ReplayGame.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int kSlot = 2;  // the third slot button
constexpr int kSlotAnswer = VelDlg::kSlotFirst + kSlot;

std::string Progress(int percent) {
    return "＊＊＊＊　ゲーム進行度" + std::to_string(percent) + "パーセント　＊＊＊＊";
}

struct Route {
    const char* name;
    bool kind;             // "「……似合ってる」", else "「馬子にも衣装だな」"
    bool goldfish;         // the goldfish first, then the river or the hill
    bool hill;             // else the river
    bool cancelledLoad;    // started through the title's load, cancelled
    int smiles;            // variable 20 at the bus stop
    int endingMark;        // 841..844
    int percent;           // on an empty save file
    const char* farewell;  // the second page of the ending
};

const char* kHappy = "千夏「来年の夏、絶対帰ってくるから」";
const char* kNormal = "千夏「ふふ。向こうに着いたら手紙を書くね」";

const Route kRoutes[] = {
    {"KindRiver", true, false, false, false, 3, 841, 63, kHappy},
    {"KindGoldfishRiver", true, true, false, false, 4, 841, 65, kHappy},
    {"KindHill", true, false, true, true, 3, 843, 63, kHappy},
    {"KindGoldfishHill", true, true, true, false, 4, 843, 65, kHappy},
    {"TeaseRiver", false, false, false, false, 1, 842, 63, kNormal},
    {"TeaseGoldfishRiver", false, true, false, true, 2, 842, 65, kNormal},
    {"TeaseHill", false, false, true, false, 1, 844, 63, kNormal},
    {"TeaseGoldfishHill", false, true, true, false, 2, 844, 65, kNormal},
};

// The persistent marks one play of `r` sets.
std::set<int> MarksOf(const Route& r) {
    std::set<int> marks;
    auto range = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            marks.insert(i);
    };
    range(804, 810);
    marks.insert(r.kind ? 811 : 812);
    range(813, 815);
    if (r.goldfish) marks.insert(816);
    r.hill ? range(827, 836) : range(817, 826);
    range(837, 840);
    marks.insert(r.endingMark);
    return marks;
}

// The events of one run of vel-replay, and a name for each state it prints.
struct Play {
    std::string events;
    std::vector<std::string> names;

    // Every step waits out the longest reveal (a new background, then a fade-in) first: a click
    // during either is dropped.
    void Click(int n = 1) {
        for (int i = 0; i < n; ++i)
            events += "tick 15\nclick 320 440\n";
    }
    void Pick(int i) { events += "tick 15\nclick 300 " + std::to_string(368 + 38 * i) + "\n"; }
    void Ticks(int n) { events += "tick " + std::to_string(n) + "\n"; }
    void Answer(int code) { events += "answer " + std::to_string(code) + "\n"; }
    void State(const std::string& name) {
        events += "state -\n";
        names.push_back(name);
    }

    // From the title's click wait to the first page at the festival.
    void TitleToFestival(const Route& r, const std::string& at) {
        Click();
        State(at + "title choices");
        if (r.cancelledLoad) {
            Answer(2);
            Pick(1);
            State(at + "load cancelled");
            Ticks(25);
        } else {
            Pick(0);
        }
        State(at + "room");
        Click(15);
        State(at + "dusk");
        Click();
        Ticks(35);  // the sunset without the text window
        Click(9);
        State(at + "yukata");
        Pick(r.kind ? 0 : 1);
        State(at + "answer");
        Click(2);
    }

    // From the first page at the festival to the choices of the closing card. `saveAnswers` end
    // the save chooser (and its confirmation).
    void FestivalToCard(const Route& r, const std::string& at, std::vector<int> saveAnswers) {
        State(at + "festival");
        Click(2);
        State(at + "mood");
        for (int code : saveAnswers)
            Answer(code);
        Click(3);  // the third runs the save point
        State(at + "after save");
        Click();
        State(at + "where to");
        if (r.goldfish) {
            Pick(0);
            Click(4);
            State(at + "after goldfish");
        }
        Pick((r.goldfish ? 0 : 1) + (r.hill ? 1 : 0));
        State(at + "night");
        if (r.hill) {
            Click(10);
        } else {
            Click(3);
            Ticks(25);  // the lantern set on the water
            Click(8);
        }
        State(at + "bus stop");
        Click(2);
        State(at + "last night");
        Click(2);
        State(at + "farewell");
        Click(5);
        State(at + "the end");
        Click();
        State(at + "card");
        Click();
        State(at + "card choices");
    }
};

// A fresh copy of the demo game folder with an empty save file, and its runs.
class DemoFolder {
  public:
    DemoFolder() {
        std::filesystem::copy(VEL_DEMO_GAME_DIR, m_dir.path(),
                              std::filesystem::copy_options::recursive);
        m_dir.Write("SVDAT.SAV", std::string(kSaveSize, '\0'));
    }

    ReplayResult Run(const Play& play) const {
        m_dir.Write("events.txt", play.events);
        const ReplayResult r = RunCommandLine(
            "cd " + ShellQuote(m_dir.path()) +
                " && QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null XDG_DATA_HOME=" +
                ShellQuote(m_dir.path() + "user-data") + " " + ShellQuote(VEL_REPLAY_EXE) +
                " --root " + ShellQuote(m_dir.path()) + " events.txt",
            m_dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.states.size(), play.names.size()) << r.err;
        return r;
    }

    std::vector<uint8_t> Save() const {
        const std::string bytes = m_dir.Read("SVDAT.SAV");
        EXPECT_EQ(bytes.size(), kSaveSize);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

  private:
    TempDir m_dir;
};

// The states of a run by the names the play gave them.
class States {
  public:
    States(const Play& play, const ReplayResult& r) {
        for (size_t i = 0; i < play.names.size() && i < r.states.size(); ++i)
            m_byName[play.names[i]] = r.states[i];
    }
    const QJsonObject& operator[](const std::string& name) const {
        static const QJsonObject none;
        auto it = m_byName.find(name);
        if (it == m_byName.end()) {
            ADD_FAILURE() << "no state \"" << name << "\"";
            return none;
        }
        return it->second;
    }

  private:
    std::map<std::string, QJsonObject> m_byName;
};

int Flag(const QJsonObject& state, int i) {
    return state.value("m_flags").toArray().at(i).toInt(-1);
}

Lines Strings(const QJsonObject& state, const char* key) {
    Lines out;
    for (const QJsonValue& v : state.value(key).toArray())
        out.push_back(v.toString().toStdString());
    return out;
}

// The marks 804..850 that are set, in a state or in block 0 of the save file.
std::set<int> SetMarks(const QJsonObject& state) {
    std::set<int> marks;
    for (int i = VelVar::kMarksFirst; i <= VelVar::kMarksLast; ++i)
        if (Flag(state, i)) marks.insert(i);
    return marks;
}
std::set<int> SetMarks(const std::vector<uint8_t>& save) {
    std::set<int> marks;
    for (int i = VelVar::kMarksFirst; i <= VelVar::kMarksLast && save.size() == kSaveSize; ++i)
        if (save[kSaveHeader + size_t(i)]) marks.insert(i);
    return marks;
}

// Safe on a missing state, which has already been reported.
std::string FirstLine(const QJsonObject& state) {
    const Lines lines = TextLines(state);
    return lines.empty() ? std::string() : lines.front();
}
std::string LastLine(const QJsonObject& state) {
    const Lines lines = TextLines(state);
    return lines.empty() ? std::string() : lines.back();
}

const Lines kTitleChoices = {"はじめから", "つづきから（ロード）"};

// What a play of `r` shows from the title to the festival, in the states named `at`...
void ExpectTitleToFestival(const States& s, const Route& r, const std::string& at) {
    const QJsonObject& title = s[at + "title choices"];
    EXPECT_EQ(Int(title, "m_curScene"), 0);
    EXPECT_EQ(Strings(title, "m_choiceTexts"), kTitleChoices);
    if (r.cancelledLoad) {
        EXPECT_EQ(TextLines(s[at + "load cancelled"]),
                  Lines{"ロードを取りやめました。はじめから始めます。"});
        EXPECT_EQ(Int(s[at + "load cancelled"], "m_waitTicks"), 20);
    }
    EXPECT_EQ(Int(s[at + "room"], "m_curScene"), 10);
    EXPECT_EQ(TextLines(s[at + "room"]),
              (Lines{"チリン、と窓辺の風鈴が鳴った。", "八月十五日。この町の、夏祭りの日だ。"}));
    EXPECT_EQ(Int(s[at + "dusk"], "m_curScene"), 20);

    const QJsonObject& yukata = s[at + "yukata"];
    EXPECT_EQ(Int(yukata, "m_awaitingChoice"), 1);
    EXPECT_EQ(Strings(yukata, "m_choiceTexts"),
              (Lines{"「……似合ってる」", "「馬子にも衣装だな」"}));
    EXPECT_EQ(FirstLine(s[at + "answer"]),
              r.kind ? "僕「……似合ってる。すごく」" : "僕「馬子にも衣装、ってやつだな」");
}

// ... and from the festival to the closing card.
void ExpectFestivalToCard(const States& s, const Route& r, const std::string& at, int percent) {
    EXPECT_EQ(Int(s[at + "festival"], "m_curScene"), 30);
    EXPECT_EQ(FirstLine(s[at + "mood"]),
              r.kind ? "千夏は楽しそうに、きょろきょろと屋台を見回している。"
                     : "千夏はまだふくれっ面のまま、ひとりで先を歩いていく。");
    EXPECT_EQ(TextLines(s[at + "after save"]), Lines{"千夏「さて、と。どこから回る？」"});
    EXPECT_EQ(Strings(s[at + "where to"], "m_choiceTexts"),
              (Lines{"金魚すくいに挑戦する", "川べりで灯籠を流す", "裏山の丘で星を見る"}));
    if (r.goldfish) {
        // The goldfish block ends without a jump: the two other choices are offered again.
        const QJsonObject& after = s[at + "after goldfish"];
        EXPECT_EQ(Int(after, "m_awaitingChoice"), 1);
        EXPECT_EQ(Strings(after, "m_choiceTexts"),
                  (Lines{"川べりで灯籠を流す", "裏山の丘で星を見る"}));
        EXPECT_EQ(TextLines(after), Lines{"千夏「さて、次はどこに行こっか？」"});
    }
    EXPECT_EQ(Int(s[at + "night"], "m_curScene"), r.hill ? 50 : 40);
    EXPECT_EQ(FirstLine(s[at + "night"]),
              r.hill ? "神社の裏から細い山道を登ると、町を見下ろす丘に出る。"
                     : "屋台のにぎわいを離れて、川べりへと降りていく。");

    const QJsonObject& bus = s[at + "bus stop"];
    EXPECT_EQ(Int(bus, "m_curScene"), 60);
    EXPECT_EQ(FirstLine(bus), "八月十六日。");
    EXPECT_EQ(Flag(bus, 20), r.smiles);
    EXPECT_EQ(Flag(bus, 21), r.hill ? 1 : 0);
    EXPECT_EQ(Flag(bus, VelVar::kDay), 16);
    EXPECT_EQ(FirstLine(s[at + "last night"]),
              r.hill ? "千夏「ゆうべの星、きれいだったね」"
                     : "千夏「ゆうべの灯籠、ちゃんと海まで行けたかな」");

    const QJsonObject& farewell = s[at + "farewell"];
    const bool happy = std::string(r.farewell) == kHappy;
    EXPECT_EQ(FirstLine(farewell), r.farewell);
    EXPECT_EQ(Flag(farewell, 22), happy ? 1 : 0);
    EXPECT_EQ(Flag(farewell, VelVar::kChibiSequence),
              happy ? 6 : 7);  // the small character laughs at a happy end
    EXPECT_EQ(Flag(farewell, r.endingMark), 1);

    EXPECT_EQ(TextLines(s[at + "the end"]),
              (Lines{"　　　　　　　　　　　　― おわり ―", Progress(percent)}));
    const QJsonObject& card = s[at + "card"];
    EXPECT_EQ(Int(card, "m_curScene"), 70);
    EXPECT_EQ(TextLines(card),
              (Lines{"遊んでくれて、ありがとうございました。",
                     "ちがう選択をすると、ちがう結末にたどりつけます。", Progress(percent)}));
    EXPECT_EQ(Strings(s[at + "card choices"], "m_choiceTexts"),
              (Lines{"セーブした場面から遊ぶ（ロード）", "タイトルにもどる", "おわる"}));
}

void ExpectRoute(const States& s, const Route& r, const std::string& at, int percent) {
    ExpectTitleToFestival(s, r, at);
    ExpectFestivalToCard(s, r, at, percent);
}

class DemoRoute : public ::testing::TestWithParam<Route> {};

TEST_P(DemoRoute, PlaysToItsEnding) {
    const Route& r = GetParam();
    DemoFolder game;
    Play play;
    play.Ticks(10);
    play.State("title");
    play.TitleToFestival(r, "");
    play.FestivalToCard(r, "", {2});  // the save chooser cancelled
    play.Pick(2);
    play.State("final");
    const ReplayResult result = game.Run(play);
    const States s(play, result);

    EXPECT_EQ(LastLine(s["title"]), Progress(0));
    ExpectRoute(s, r, "", r.percent);
    EXPECT_EQ(TextLines(s["final"]), Lines{"― なつあかり ―　おしまい"});
    EXPECT_EQ(result.Lines(), Lines{"GAME END"});

    EXPECT_EQ(SetMarks(s["final"]), MarksOf(r));
    const std::vector<uint8_t> save = game.Save();
    EXPECT_EQ(SetMarks(save), MarksOf(r));  // recorded at the bus stop
    for (int k = 0; k < 8 && save.size() == kSaveSize; ++k)
        EXPECT_EQ(save[size_t(k)], 0) << "slot " << k << " was saved into";
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoRoute, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             return std::string(info.param.name);
                         });

const Route& RouteNamed(const char* name) {
    for (const Route& r : kRoutes)
        if (std::string(r.name) == name) return r;
    ADD_FAILURE() << "no route " << name;
    return kRoutes[0];
}

// Four plays, each back to the title from the closing card, see all 41 marks.
TEST(DemoPlaythrough, FourPlaysSeeEveryMark) {
    const std::pair<const char*, int> plays[] = {{"KindGoldfishRiver", 65},
                                                 {"TeaseHill", 95},
                                                 {"KindHill", 97},
                                                 {"TeaseGoldfishRiver", 100}};
    DemoFolder game;
    Play play;
    play.Ticks(10);
    for (int i = 0; i < 4; ++i) {
        const std::string at = std::to_string(i) + " ";
        play.State(at + "title");
        play.TitleToFestival(RouteNamed(plays[i].first), at);
        play.FestivalToCard(RouteNamed(plays[i].first), at, {2});
        play.Pick(1);  // back to the title
        play.Ticks(10);
    }
    play.State("4 title");
    const ReplayResult result = game.Run(play);
    const States s(play, result);

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(plays[i].first);
        const std::string at = std::to_string(i) + " ";
        ExpectRoute(s, RouteNamed(plays[i].first), at, plays[i].second);
        EXPECT_EQ(LastLine(s[at + "title"]), Progress(i ? plays[i - 1].second : 0));
    }
    EXPECT_EQ(LastLine(s["4 title"]), Progress(100));
    EXPECT_TRUE(result.Lines().empty()) << result.out;
    std::set<int> all;
    for (int i = VelVar::kProgressFirst; i <= VelVar::kProgressLast; ++i)
        all.insert(i);
    EXPECT_EQ(SetMarks(game.Save()), all);
}

// Saved at the festival; loaded from the title, then, after a cancelled load, from the card.
TEST(DemoPlaythrough, SaveAtTheFestivalLoadFromTheTitleAndTheCard) {
    const Route& river = RouteNamed("TeaseRiver");
    const Route& hill = RouteNamed("TeaseHill");
    DemoFolder game;

    Play first;
    first.Ticks(10);
    first.TitleToFestival(river, "");
    first.State("festival");
    first.Click(2);
    first.Answer(kSlotAnswer);
    first.Answer(1);  // the confirmation
    first.Click(3);
    first.State("saved");
    const ReplayResult saving = game.Run(first);
    const States s1(first, saving);
    EXPECT_EQ(TextLines(s1["saved"]), Lines{"千夏「さて、と。どこから回る？」"});

    std::vector<uint8_t> save = game.Save();
    ASSERT_EQ(save.size(), kSaveSize);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(save[size_t(k)], k == kSlot ? 1 : 0) << "slot-used byte " << k;
    const uint8_t* block = CSaveImage(save.data()).Slot(kSlot);
    EXPECT_EQ(block[VelVar::kMonth], 8);  // "8月15日"
    EXPECT_EQ(block[VelVar::kDay], 15);
    EXPECT_EQ(block[VelVar::kSceneLow], 30);  // the scene, low byte first
    EXPECT_EQ(block[VelVar::kSceneHigh], 0);
    EXPECT_EQ(block[20], 1);  // teased
    // Block 0 keeps the marks seen so far, and nothing of the save point's own.
    EXPECT_EQ(SetMarks(save), (std::set<int>{804, 805, 806, 807, 808, 809, 810, 812, 813}));

    Play second;
    second.Ticks(10);
    second.Click();
    second.Answer(kSlotAnswer);
    second.Answer(1);
    second.Pick(1);  // つづきから
    second.FestivalToCard(river, "title load ", {2});
    second.Answer(2);
    second.Pick(0);  // the card's load, cancelled
    second.State("card load cancelled");
    second.Click();
    second.State("card choices again");
    second.Pick(0);  // タイトルにもどる
    second.Ticks(10);
    second.State("title again");
    second.Click();
    second.Answer(kSlotAnswer);
    second.Answer(1);
    second.Pick(1);
    second.FestivalToCard(hill, "second load ", {2});
    second.Answer(kSlotAnswer);
    second.Answer(1);
    second.Pick(0);  // the card's load
    second.State("card load");
    second.Click(2);
    second.State("card load mood");
    const ReplayResult loading = game.Run(second);
    const States s2(second, loading);

    const QJsonObject& loaded = s2["title load festival"];
    EXPECT_EQ(Int(loaded, "m_curScene"), 30);
    EXPECT_EQ(TextLines(loaded),
              (Lines{"ドン、ドン、ドドン――", "境内に、祭り太鼓の音が響きわたる。"}));
    EXPECT_EQ(Flag(loaded, 20), 1);
    EXPECT_EQ(Flag(loaded, VelVar::kSaveAllowed), 1);
    const Lines labels = Strings(loaded, "m_slotLabels");
    ASSERT_EQ(labels.size(), 8u);
    EXPECT_EQ(labels[kSlot], "8月15日");
    EXPECT_EQ(labels[0], "0月0日");
    EXPECT_EQ(SetMarks(loaded), (std::set<int>{804, 805, 806, 807, 808, 809, 810, 812, 813}));

    ExpectFestivalToCard(s2, river, "title load ", 63);
    EXPECT_EQ(TextLines(s2["card load cancelled"]), Lines{"ロードを取りやめました。"});
    const QJsonObject& again = s2["card choices again"];
    EXPECT_EQ(Int(again, "m_awaitingChoice"), 1);
    EXPECT_EQ(Strings(again, "m_choiceTexts"), (Lines{"タイトルにもどる", "おわる"}));
    EXPECT_EQ(Int(s2["title again"], "m_curScene"), 0);
    EXPECT_EQ(LastLine(s2["title again"]), Progress(63));

    // The hill on top of the river: 11 more marks.
    ExpectFestivalToCard(s2, hill, "second load ", 90);
    EXPECT_EQ(Flag(s2["second load festival"], 842), 1);  // the river's ending, kept in block 0

    const QJsonObject& fromCard = s2["card load"];
    EXPECT_EQ(Int(fromCard, "m_curScene"), 30);
    EXPECT_EQ(FirstLine(fromCard), "ドン、ドン、ドドン――");
    EXPECT_EQ(Flag(fromCard, 20), 1);
    EXPECT_EQ(Flag(fromCard, 844), 1);
    EXPECT_EQ(FirstLine(s2["card load mood"]),
              "千夏はまだふくれっ面のまま、ひとりで先を歩いていく。");
    EXPECT_TRUE(loading.Lines().empty()) << loading.out;
}

}  // namespace
