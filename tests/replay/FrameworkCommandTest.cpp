// The framework's commands as events: a new game, the file-open dialog, printing the frame into
// PDF files read back with poppler.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>

#include "tests/replay/ReplayGame.h"

namespace {

// The page of a one-page PDF as a picture, at 40 dots an inch; null when it is not one page.
QImage RenderedPage(const ReplayGame& game, const std::string& pdf) {
    const ReplayResult info =
        RunCommandLine("pdfinfo " + ShellQuote(game.Root() + pdf), game.Root());
    EXPECT_EQ(info.status, 0) << "pdfinfo (poppler-utils) cannot read " << pdf << ": " << info.err;
    // The match runs up to the line break, so a count of 12 does not pass for 1. The run of spaces
    // is the padding pdfinfo puts after its label and has to stay as it is.
    if (info.out.find("Pages:           1\n") == std::string::npos) {
        ADD_FAILURE() << pdf << " is not one page:\n" << info.out;
        return QImage();
    }
    // With -singlefile the output is exactly page.png, with no page number in the name. Each call
    // overwrites the last picture, so it is loaded before returning.
    const ReplayResult render =
        RunCommandLine("pdftoppm -r 40 -png -singlefile " + ShellQuote(game.Root() + pdf) + " " +
                           ShellQuote(game.Root() + "page"),
                       game.Root());
    EXPECT_EQ(render.status, 0) << render.err;
    return QImage(QString::fromStdString(game.Root() + "page.png"));
}

// The smallest rectangle holding every pixel of `page` that is not paper white.
QRect InkBox(const QImage& page) {
    // A default QRect is null, and uniting it with a pixel gives just that pixel. A page without
    // ink therefore returns an empty box, which the caller tests for.
    QRect box;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if ((page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) box |= QRect(x, y, 1, 1);
    return box;
}

// The largest difference in any one colour channel, alpha left out: (200,100,50) against
// (190,130,50) gives 30.
int Distance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// Finds the printed picture by its ink, then compares four spots at the same relative place in
// page and frame. A failed ASSERT leaves only this function, so the calling test goes on to its
// next page.
void ExpectPageHoldsFrame(const QImage& page, const QImage& frame, const std::string& what) {
    ASSERT_FALSE(page.isNull()) << what;
    const QRect box = InkBox(page);
    ASSERT_FALSE(box.isEmpty()) << what << ": the page is blank";
    // As wide as the printable area allows, with the frame's aspect.
    EXPECT_GT(box.width(), page.width() * 3 / 4) << what;
    // The tolerance allows for rounding to whole pixels: a box 300 wide passes with a height from
    // 221 to 230.
    EXPECT_NEAR(double(box.width()) / box.height(), 640.0 / 480.0, 0.03) << what;
    for (QPointF at :
         {QPointF(0.5, 0.2), QPointF(0.1, 0.1), QPointF(0.9, 0.5), QPointF(0.3, 0.9)}) {
        // The fractions are below 1, so the truncated offsets stay inside the box and the frame.
        // In a 640 by 480 frame, (0.9, 0.5) is pixel (576, 240).
        const QPoint p(box.left() + int(at.x() * box.width()),
                       box.top() + int(at.y() * box.height()));
        const QPoint q(int(at.x() * frame.width()), int(at.y() * frame.height()));
        EXPECT_LE(Distance(page.pixel(p), frame.pixel(q)), 40)
            << what << " at " << at.x() << "," << at.y() << ": page " << std::hex << page.pixel(p)
            << ", frame " << frame.pixel(q);
    }
}

TEST(ReplayPrint, APrintJobIsOnePageThatHoldsTheFrame) {
    ReplayGame game("I{G\"BG01.BMP\" H0 100 40\"CH01.BMP\" D0 1 0}P\"line one\"W0X");
    // Answers are queued ahead of the command that opens the dialog, and each output name is given
    // before its print command. cancelled.pdf is named before both the cancelled dialog and the
    // print set-up, so its absence covers the two.
    const ReplayResult r = game.Replay(
        "tick 8\n"
        "shot frame.png\n"
        "print direct.pdf\n"
        "command 57608\n"  // without the printer dialog
        "print dialog.pdf\n"
        "answer 1\n"
        "command 57607\n"  // the dialog, then OK
        "print cancelled.pdf\n"
        "answer 2\n"
        "command 57607\n"
        "answer 1\n"
        "command 57606\n"  // print set-up prints nothing
        "state -\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage frame(QString::fromStdString(game.Root() + "frame.png"));
    ASSERT_FALSE(frame.isNull());
    ExpectPageHoldsFrame(RenderedPage(game, "direct.pdf"), frame, "direct.pdf");
    ExpectPageHoldsFrame(RenderedPage(game, "dialog.pdf"), frame, "dialog.pdf");
    EXPECT_FALSE(std::filesystem::exists(game.Root() + "cancelled.pdf"));
    // Printing changes nothing in the game.
    ASSERT_EQ(r.states.size(), 1u);
    // The state is taken after all four commands, so a change left by any of them would show here.
    EXPECT_EQ(TextLines(r.states[0]), std::vector<std::string>{"line one"});
    EXPECT_EQ(Int(r.states[0], "m_waitTicks"), -1);
}

TEST(ReplayPrint, FrameworkDialogsNeedAnAnswerLikeTheGamesOwn) {
    ReplayGame game("I{G\"BG01.BMP\"}P\"line one\"W0X");
    for (const char* command : {"57601", "57606", "57607", "57609"}) {
        // Each command gets a run of its own, because an unanswered dialog ends the replay with
        // status 3.
        const ReplayResult r = game.Replay(std::string("tick 4\ncommand ") + command + "\n");
        EXPECT_EQ(r.status, 3) << command;
        EXPECT_NE(r.err.find(std::string("unanswered dialog ") + command), std::string::npos)
            << r.err;
    }
    const ReplayResult r = game.Replay(
        "tick 4\nanswer 1\ncommand 57601\nanswer 2\ncommand 57609\n"
        "answer 10001\ncommand 57601\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("events.txt:6: dialog 57601 has no button that ends it with 10001"),
              std::string::npos)
        << r.err;
}

TEST(ReplayFramework, NewGameCommandAfterASlotLoadStartsAtTheTitle) {
    ReplayGame game("I{G\"BG01.BMP\"}P\"title\"W0J2 S2 I{G\"BG02.BMP\"}P\"two\"W0X");
    std::vector<uint8_t> save(kSaveSize, 0);
    // The image works on the buffer of save, so the edits below must come before WriteSave.
    const CSaveImage image(save.data());
    image.SetUsed(0);
    image.Slot(0)[VelVar::kSceneLow] = 2;
    game.WriteSave(save);
    const ReplayResult r = game.Replay(
        "tick 8\n"
        "command 57600\n"  // refused: the game runs
        "state -\n"
        "answer 10001\nanswer 1\n"
        "command 32772\n"  // slot 0: scene 2
        "tick 8\n"
        "state -\n"
        "command 57600\n"
        "tick 8\n"
        "state -\n"
        "click 300 300\n"
        "state -\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.states.size(), 4u);
    EXPECT_EQ(Int(r.states[0], "m_gameStarted"), 1);
    EXPECT_EQ(TextLines(r.states[0]), std::vector<std::string>{"title"});
    EXPECT_EQ(Int(r.states[1], "m_curScene"), 2);
    // The load leaves m_gameStarted at 0, which is why the second 57600 goes through where the
    // first was refused.
    EXPECT_EQ(Int(r.states[1], "m_gameStarted"), 0);
    EXPECT_EQ(Int(r.states[2], "m_curScene"), 0);
    EXPECT_EQ(Int(r.states[2], "m_gameStarted"), 1);
    EXPECT_EQ(TextLines(r.states[2]), std::vector<std::string>{"title"});
    // The click ends the title's wait and the script runs on into J2, so the new game is really
    // running from scene 0.
    EXPECT_EQ(Int(r.states[3], "m_curScene"), 2);
}

}  // namespace
