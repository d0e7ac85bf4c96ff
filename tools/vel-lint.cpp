// vel-lint: checks a script file for what would make the game misbehave, against the picture
// table compiled into the program and the WAV files of the game folder.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Files.h"
#include "engine/Sjis.h"
#include "engine/VelDoc.h"
#include "gfx/Dib.h"
#include "lint/ScriptLint.h"

namespace {

// Turns the command line into one script name and a form, loads the file once and brings its bytes
// to plain Shift-JIS before LintScript sees them. Findings come back as byte positions in that
// text; they are shown as lines and columns of the text itself or, for UTF-8 input, of the source,
// through a map of offsets filled during the conversion. Findings go to stdout, while the closing
// count and read failures go to stderr.
void Usage(std::FILE* to) {
    std::fputs(
        "usage: vel-lint [--root DIR] [--plain | --inverted | --utf8] SCRIPT\n"
        "\n"
        "Checks a script the way the game reads it and reports each fault as\n"
        "FILE:LINE:COLUMN: error|warning: message (columns count bytes; with\n"
        "--utf8, characters).\n"
        "\n"
        "SCRIPT      \"IPTXT.DAT\" (stored inverted) or a plain Shift-JIS script; any other\n"
        "            name is judged by its bytes\n"
        "--root DIR  the game folder whose sound/ folder holds the WAV files (default: the\n"
        "            script's folder)\n"
        "--plain     the script is plain Shift-JIS text\n"
        "--inverted  the script is stored inverted\n"
        "--utf8      the script is UTF-8 (the form it is edited in); lines and columns then\n"
        "            point into it\n"
        "\n"
        "--version   the program's version\n"
        "\n"
        "Exit status: 0 without errors, 1 with errors, 2 for bad usage or an unreadable file.\n",
        to);
}

// The lengths are compared first, so the loop can index b without passing its end. The casts keep
// bytes of 0x80 and above from reaching tolower as negative values, for which its behaviour is
// undefined.
bool SameNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
    return true;
}

// Guess doubles as "no form option seen yet", which is how main notices a second one.
enum class Form { Guess, Plain, Inverted, Utf8 };

}  // namespace

int main(int argc, char** argv) {
    std::string root, script;
    Form form = Form::Guess;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("vel-lint %s\n", VEL_VERSION);
            return 0;
        } else if (arg == "--root" && i + 1 < argc) {
            // Taking the value here keeps the next round from reading it as the script. A --root
            // that comes last fails the bound test above and ends in the usage text.
            root = argv[++i];
        } else if (arg == "--plain" || arg == "--inverted" || arg == "--utf8") {
            // Even the same option given twice is refused, since form has already left Guess.
            if (form != Form::Guess) {
                Usage(stderr);
                return 2;
            }
            form = arg == "--plain"      ? Form::Plain
                   : arg == "--inverted" ? Form::Inverted
                                         : Form::Utf8;
        } else if (!arg.empty() && arg[0] != '-' && script.empty()) {
            script = arg;
        } else {
            Usage(stderr);
            return 2;
        }
    }
    if (script.empty()) {
        Usage(stderr);
        return 2;
    }

    VelResult<std::string> read = ReadToolInput(script);
    if (!read) {
        std::fprintf(stderr, "vel-lint: %s: %s\n", script.c_str(), read.error().reason.c_str());
        return 2;
    }
    const std::string& bytes = read.value();

    const size_t slash = script.find_last_of('/');
    const std::string base = slash == std::string::npos ? script : script.substr(slash + 1);
    // For "game/IPTXT.DAT" slash is 4, so base is "IPTXT.DAT" and root becomes "game/". An empty
    // --root value gets this default too, so root.back() below always has a character to look at.
    if (root.empty()) root = slash == std::string::npos ? "." : script.substr(0, slash + 1);
    if (root.back() != '/') root += '/';
    const std::string soundDir = FindNoCase(root, "sound") + "/";

    int errors = 0, warnings = 0;
    std::string text;
    std::vector<size_t> sourceOffset;  // for UTF-8 input: where each Shift-JIS byte came from
    if (form == Form::Utf8) {
        size_t bad = 0;
        if (!Utf8TextToSjis(bytes, &text, &sourceOffset, &bad)) {
            // The run ends with this one error, because without a converted text there is nothing
            // to lint.
            int line, column;
            CUtf8LineIndex(bytes).LineColumn(bad, &line, &column);
            std::printf(
                "%s:%d:%d: error: this character cannot be written in Shift-JIS (code "
                "page 932)\n",
                script.c_str(), line, column);
            std::fprintf(stderr, "1 error, 0 warnings\n");
            return 1;
        }
    } else {
        // An option wins over any guess. Otherwise the two known names decide in any letter case,
        // one as inverted and one as plain, and LooksInverted judges the bytes only under other
        // names.
        bool inverted =
            form == Form::Inverted ||
            (form == Form::Guess && (SameNoCase(base, "IPTXT.DAT") ||
                                     (!SameNoCase(base, "IP_TEXT.TXT") && LooksInverted(bytes))));
        text = bytes;
        if (inverted)
            for (char& c : text)
                c = char(~uint8_t(c));
    }
    // Measured after conversion, as the limit counts Shift-JIS bytes. The cut takes only the tail,
    // so the remaining positions still match sourceOffset.
    if (text.size() > kScriptSize) {
        std::printf("%s: warning: the script is %zu bytes; the game reads only the first %zu\n",
                    script.c_str(), text.size(), kScriptSize);
        ++warnings;
        text.resize(kScriptSize);
    }

    const std::vector<LintFinding> findings = LintScript(text, BuiltInPictureTable(), soundDir);
    const LintLineIndex lines(text);
    const CUtf8LineIndex sourceLines(bytes);
    for (const LintFinding& f : findings) {
        const char* kind = f.error ? "error" : "warning";
        (f.error ? errors : warnings)++;
        // Such a finding belongs to no place in the text, so it must not reach the line lookup.
        if (f.pos == kLintNoPos) {
            std::printf("%s: %s: %s\n", script.c_str(), kind, f.message.c_str());
            continue;
        }
        int line, column;
        if (form == Form::Utf8) {
            // A position without an entry in sourceOffset is shown at the end of the source
            // instead of reading outside the vector.
            sourceLines.LineColumn(f.pos < sourceOffset.size() ? sourceOffset[f.pos] : bytes.size(),
                                   &line, &column);
        } else {
            lines.LineColumn(f.pos, &line, &column);
        }
        std::printf("%s:%d:%d: %s: %s\n", script.c_str(), line, column, kind, f.message.c_str());
    }
    // Flushed first so that the findings stand before the count when both streams go to the same
    // place.
    std::fflush(stdout);
    std::fprintf(stderr, "%d error%s, %d warning%s\n", errors, errors == 1 ? "" : "s", warnings,
                 warnings == 1 ? "" : "s");
    // Warnings alone leave the status at 0.
    return errors ? 1 : 0;
}
