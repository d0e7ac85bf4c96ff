/*
 * Runs vel-pack as a separate program in a temporary folder and judges it by its exit status, its
 * two output streams and the files it leaves. One test packs four pictures, loads them back
 * through the generated table and CDib, then lists and extracts the same archive. The others feed
 * it bad lists, pictures, archives and arguments. Status 0 is success, 1 a refused input and 2 a
 * wrong command line.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Sjis.h"
#include "gfx/Dib.h"
#include "tests/support/Fakes.h"

namespace {

// The status starts at -1, which no test expects, so a run that yields no exit code cannot pass
// for a result.
struct RunResult {
    int status = -1;
    std::string out, err;
};

// Runs vel-pack with `args` (already quoted) in the folder `dir`.
RunResult RunPack(const TempDir& dir, const std::string& args) {
    // VEL_PACK must be a macro for a string literal, since it is joined to its neighbours at
    // compile time. After the cd, the names in `args` and both output files are relative to `dir`,
    // and a second run in the same folder overwrites run.out and run.err.
    std::string cmd = "cd '" + dir.path() + "' && '" VEL_PACK "' " + args + " >run.out 2>run.err";
    int raw = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = dir.Read("run.out");
    r.err = dir.Read("run.err");
    return r;
}

// The rows of a table source written by vel-pack build --table: lines `    {"<name>", <offset>u},`
// with the name's bytes outside printable ASCII as three-digit octal escapes.
std::vector<std::pair<std::string, uint32_t>> ParseTable(const std::string& source) {
    std::vector<std::pair<std::string, uint32_t>> rows;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);) {
        // Other lines of the generated source are passed over. The prefix is four spaces, a brace
        // and a quote, which is why the name starts at index 6.
        if (line.rfind("    {\"", 0) != 0) continue;
        std::string name;
        size_t i = 6;
        for (; i < line.size() && line[i] != '"'; ++i) {
            // A backslash is taken to open three octal digits: \202 becomes byte 0x82. The 3 added
            // here and the loop's own step pass all four characters.
            if (line[i] == '\\') {
                name += char(std::stoi(line.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                name += line[i];
            }
        }
        EXPECT_EQ(line.compare(i, 3, "\", "), 0) << line;
        // Skips the quote, comma and space just checked; stoul stops by itself at the "u" after
        // the digits.
        rows.emplace_back(name, uint32_t(std::stoul(line.substr(i + 3))));
    }
    return rows;
}

struct Source {
    const char* listLine;  // as written in the list
    const char* diskName;  // UTF-8, case as on disk
    std::string bmp;
};

TEST(PackToolTest, BuildListAndExtractRoundTrip) {
    TempDir dir;
    const std::vector<Source> sources = {
        {"ちび.BMP", "ちび.bmp", MakeBmp(36, 1044, [](int, int y) { return unsigned(y + 1); })},
        {"BG01.BMP", "bg01.BMP", MakeBmp(640, 480, 0x102030)},
        {"表示?.BMP", "表示?.BMP", MakeBmp(448, 32, 0x405060)},
        {"CH01.bmp", "CH01.bmp", MakeBmp(200, 400, 0x708090)},
    };
    // CRLF, a blank line, one line in Shift-JIS and no newline at the end.
    std::string list = std::string(sources[0].listLine) + "\r\n\r\n" + sources[1].listLine + "\n" +
                       Sjis(sources[2].listLine) + "\n" + sources[3].listLine;
    // The first name goes in as UTF-8 and the third as Shift-JIS, yet the table must hold both in
    // Shift-JIS.
    dir.Write("pictures.txt", list);
    std::string archive;
    for (const Source& s : sources) {
        dir.Write(std::string("pics/") + s.diskName, s.bmp);
        // The expected archive is the BMP files end to end in list order, with nothing before or
        // between them.
        archive += s.bmp;
    }

    RunResult build = RunPack(dir, "build pictures.txt pics gra.mbm --table Table.cpp");
    ASSERT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(build.err, "");
    ASSERT_EQ(dir.Read("gra.mbm"), archive);

    // The table agrees with the archive: every name loads its own picture.
    auto parsed = ParseTable(dir.Read("Table.cpp"));
    ASSERT_EQ(parsed.size(), sources.size());
    std::vector<CPictureRow> rows;
    // `name` refers into `parsed`, so its c_str() stays valid while `parsed` is left alone. A copy
    // would be gone after each turn of the loop.
    for (auto& [name, offset] : parsed)
        rows.push_back({name.c_str(), offset});
    CPictureTable table{rows.data(), rows.size()};
    uint32_t offset = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(parsed[i].first, Sjis(sources[i].listLine));
        EXPECT_EQ(parsed[i].second, offset);
        offset += uint32_t(sources[i].bmp.size());
        CDib dib;
        ASSERT_TRUE(dib.Load(dir.path() + "gra.mbm", Sjis(sources[i].listLine), table));
        // What is loaded is the file without its 14-byte file header: the info header and the
        // pixels.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(dib.m_pInfo), dib.m_infoSize),
                  sources[i].bmp.substr(14));
    }
    EXPECT_NE(dir.Read("Table.cpp").find("const CPictureTable& BuiltInPictureTable()"),
              std::string::npos);

    RunResult listed = RunPack(dir, "list gra.mbm");
    ASSERT_EQ(listed.status, 0) << listed.err;
    // Index, offset and size: 36 pixels take 108 bytes a row, and 108 * 1044 + 54 bytes of headers
    // = 112806.
    EXPECT_NE(listed.out.find("    0          0     112806  36 x 1044, 24 bits\n"),
              std::string::npos)
        << listed.out;
    // The offset is the sum of the three files before it: 112806 + 921654 + 43062 = 1077522.
    EXPECT_NE(listed.out.find("    3    1077522     240054  200 x 400, 24 bits\n"),
              std::string::npos)
        << listed.out;

    RunResult extracted = RunPack(dir, "extract gra.mbm pictures.txt out");
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    for (const Source& s : sources) {
        // Extracted files are named as the list spells them, not as the source folder did:
        // bg01.BMP comes back as BG01.BMP. The line given in Shift-JIS yields a UTF-8 file name.
        EXPECT_EQ(dir.Read(std::string("out/") + s.listLine), s.bmp) << s.listLine;
    }
}

TEST(PackToolTest, BuildRefusesBadListsAndPictures) {
    struct Case {
        const char* what;
        std::string list;
        std::string picture;  // written as pics/P.BMP
        const char* diagnostic;
    };
    // 8 pixels make 24 bytes a row, so the file has 2 * 24 + 54 = 102 bytes. Byte 2 is the low
    // byte of the size field, which then says 101; byte 28 is the low byte of the bits per pixel.
    std::string good = MakeBmp(8, 2, 0x112233);
    std::string shortSize = good, eightBits = good;
    shortSize[2] = char(shortSize[2] - 1);
    eightBits[28] = 8;
    const Case cases[] = {
        {"missing file", "P.BMP\nQ.BMP\n", good, "pics/Q.BMP"},
        {"size field", "P.BMP\n", shortSize, "is not the file size"},
        {"not a BMP", "P.BMP\n", "GIF89a" + good.substr(6), "no BMP file header"},
        {"8 bits", "P.BMP\n", eightBits, "not 24 bits a pixel"},
        {"no Shift-JIS form", "P.BMP\n\xF0\x9F\x98\x80.BMP\n", good, "has no Shift-JIS form"},
        {"twice", "P.BMP\np.bmp\n", good, "is the name of line 1 again"},
        {"empty", "\n\r\n", good, "no picture names"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("list.txt", c.list);
        dir.Write("pics/P.BMP", c.picture);
        RunResult r = RunPack(dir, "build list.txt pics gra.mbm --table T.cpp");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.diagnostic), std::string::npos) << r.err;
        // A refusal leaves neither output behind, even in the first case, where P.BMP is good and
        // only the second name fails.
        EXPECT_FALSE(dir.Exists("gra.mbm"));
        EXPECT_FALSE(dir.Exists("T.cpp"));
    }
}

TEST(PackToolTest, ListAndExtractStopAtABadHeader) {
    std::string good = MakeBmp(8, 2, 0x112233);
    struct Case {
        const char* what;
        std::string tail;
        const char* diagnostic;
    };
    std::string past = good;
    // The field now says 103 where 102 bytes are left, one past the end of the archive.
    past[2] = char(past[2] + 1);
    const Case cases[] = {
        {"garbage", std::string(60, 'x'), "picture 1 at byte 102: no BMP file header"},
        {"cut short", good.substr(0, 30), "picture 1 at byte 102: the archive ends inside"},
        {"size past the end", past, "picture 1 at byte 102: the size field reaches past"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("gra.mbm", good + c.tail);
        dir.Write("list.txt", "A.BMP\nB.BMP\n");
        RunResult r = RunPack(dir, "list gra.mbm");
        EXPECT_EQ(r.status, 1);
        // The list command prints each picture as it goes, so the good one is shown before the
        // failure at byte 102, where the first file ends.
        EXPECT_NE(r.out.find("    0          0        102  8 x 2, 24 bits"), std::string::npos)
            << r.out;
        EXPECT_NE(r.err.find(c.diagnostic), std::string::npos) << r.err;
        RunResult x = RunPack(dir, "extract gra.mbm list.txt out");
        EXPECT_EQ(x.status, 1);
        EXPECT_NE(x.err.find(c.diagnostic), std::string::npos) << x.err;
        // Extract is stricter: the bad second picture keeps even the good first one from being
        // written.
        EXPECT_FALSE(dir.Exists("out/A.BMP"));
    }
    TempDir dir;
    dir.Write("gra.mbm", good);
    dir.Write("list.txt", "A.BMP\nB.BMP\n");
    RunResult r = RunPack(dir, "extract gra.mbm list.txt out");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("holds 1 pictures, list.txt names 2"), std::string::npos) << r.err;
}

TEST(PackToolTest, UsageOnBadArguments) {
    TempDir dir;
    // Covers no command, an unknown one, too few or too many operands, --table without its value
    // and a misspelt option.
    for (const char* args : {"", "frob", "build a b", "build a b c --table", "list", "list a b",
                             "extract a b", "build a b c --tab x"}) {
        SCOPED_TRACE(args);
        RunResult r = RunPack(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: vel-pack build LIST DIR OUT.mbm"), std::string::npos);
    }
    // Asked for, the usage text goes to standard output with status 0; after a mistake it goes to
    // standard error with status 2.
    RunResult help = RunPack(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("vel-pack extract ARCHIVE LIST DIR"), std::string::npos);
}

}  // namespace
