/*
 * Turns diagnostics into one line of text and sends them to the installed reporter, or to standard
 * error when there is none.
 */
#include "engine/Platform.h"

#include <cstdio>

namespace {
IVelReporter* g_reporter = nullptr;
}  // namespace

std::string FormatReport(const VelReport& r) {
    // Appended piece by piece: GCC 12 at -O3 takes `"literal" + std::string` for an overlapping
    // copy (-Wrestrict).
    std::string line = r.file;
    // Line and column appear only behind a file name; the byte offset below does not depend on
    // one.
    if (!r.file.empty() && r.line > 0) {
        line += ':';
        line += std::to_string(r.line);
        line += ':';
        line += std::to_string(r.column);
    }
    if (!line.empty()) line += ": ";
    if (r.severity == VelSeverity::Warning) line += "warning: ";
    if (r.severity == VelSeverity::Error) line += "error: ";
    line += r.text;
    if (r.byte != static_cast<size_t>(-1)) {
        line += " (byte ";
        line += std::to_string(r.byte);
        line += ')';
    }
    line += r.tail;
    return line;
}

void ReportDiagnostic(const VelReport& report) {
    if (g_reporter) {
        g_reporter->Report(report);
        return;
    }
    // Text and line break go out in a single write, by length, so a zero byte would not cut the
    // line short.
    const std::string line = FormatReport(report) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The pointer is only borrowed: the reporter must outlive its installation, and the returned one
// can be put back later.
IVelReporter* SetReporter(IVelReporter* reporter) {
    IVelReporter* previous = g_reporter;
    g_reporter = reporter;
    return previous;
}
