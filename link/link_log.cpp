// Time stamps and the link log writer.
#include "link/link_log.h"

#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "platform/platform.h"
#include "ui/text_format.h"

namespace vok {

LinkLogState& linkLog() {
    static LinkLogState instance;
    return instance;
}

std::string timeStamp(char c) {
    DosDateTime now = platform().localDateTime();
    int year = (now.year - 1900) % 100;
    if (year < 0)
        year += 100;
    if (c == ' ')
        return formatText(" %02d/%02d/%02d %02d:%02d:%02d ",
                          {now.day, now.month, year, now.hour, now.minute, now.second});
    return formatText("%02d:%02d%c%02d-%02d-%02d",
                      {now.hour, now.minute, static_cast<int>(static_cast<unsigned char>(c)),
                       now.day, now.month, year});
}

std::string currentLogPath() {
    const ProcessState& ps = process();
    const auto& named = optionValue(Option::LogFile);
    std::string name = named ? *named : ps.currentFileName;
    if (auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    if (name.empty())
        return {};
    return ps.currentFileDrive + ps.currentFileDir + name + ".LOG";
}

const std::string& writeLog(const std::string& text) {
    if (text.empty())
        return text;
    LinkLogState& log = linkLog();
    log.linkLogPath = currentLogPath();
    if (log.linkLogPath.empty())
        return text;
    if (log.logSuppressed)
        return text;
    if (appendLogLine(log.linkLogPath, text))
        log.pendingLine.clear();
    return text;
}

bool appendLogLine(const std::string& logPath, const std::string& text) {
    auto file = platform().openFile(logPath, OpenMode::Append);
    if (!file)
        return false;
    // The log is a DOS text file.
    std::string line = timeStamp(' ') + text + "\r\n";
    file->write(line.data(), line.size());
    file->close();
    return true;
}

void writeLogError(const std::string& text) {
    LinkLogState& log = linkLog();
    // Work that keeps its lines out of the log (the deletion of old copies,
    // where a refusal is expected) has no errors to count either.
    if (log.logSuppressed) {
        log.pendingLine.clear();
        return;
    }
    if (!log.pendingLine.empty()) {
        std::string pending = log.pendingLine;
        writeLog(pending);
    }
    ++log.errorCount;
    writeLog(std::string(message(MsgLogErrorPrefix)) + text);
    log.pendingLine.clear();
}

void setPendingLogLine(const std::string& text) {
    linkLog().pendingLine = text;
}

void clearPendingLogLine() {
    linkLog().pendingLine.clear();
}

} // namespace vok
