// The text viewer for help topics and the link log.
#include "core/help_viewer.h"

#include "core/message_catalog.h"
#include "core/message_numbers.h"
#include "core/options.h"
#include "core/process.h"
#include "core/recovery.h"
#include "link/link_log.h"
#include "platform/platform.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <strings.h>

namespace vok {

namespace {

constexpr int HighestHelpTopic = 999;
constexpr int WindowRows = 20;
constexpr int NameColumn = 64;
constexpr int IndicatorClearColumn = 54;
constexpr int IndicatorEndColumn = 81;
constexpr int KeyBarRow = 25;
constexpr int MaxLineSetting = 99;
constexpr int PageBreakLines = 99;
constexpr std::uint8_t TextFileEnd = 0x1A;
constexpr std::size_t ReadChunkBytes = 4096;
constexpr const char* FormatterName = "VOK_P.COM";
constexpr const char* LogPrintArguments = "/f:%s /y:9 \"/p:%s\"";
constexpr const char* PrinterLineEnd = "\r\n";
constexpr Window ViewerTitleWindow{2, 1, 79, 25};

// Line reading by file position, so pages can be found again; a text file
// ends at its first Ctrl-Z as DOS reads it.
class TextReader {
  public:
    explicit TextReader(DosFile& file) : file_(file) {}

    std::uint32_t tell() const { return position_; }

    void seek(std::uint32_t offset) {
        file_.seek(offset);
        position_ = offset;
        start_ = offset;
        length_ = 0;
        ended_ = false;
    }

    // Up to limit characters of the next line without its line end; false
    // at the end of the text.
    bool readLine(std::string& line, std::size_t limit) {
        line.clear();
        int ch = peek();
        if (ch < 0)
            return false;
        while ((ch = peek()) >= 0 && ch != '\n' && line.size() < limit) {
            take();
            line += static_cast<char>(ch);
        }
        // A line end right behind a line that filled the limit still
        // belongs to that line.
        if (peek() == '\n')
            take();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }

  private:
    int peek() {
        if (ended_)
            return -1;
        if (position_ - start_ >= length_) {
            start_ = position_;
            length_ = static_cast<std::uint32_t>(file_.read(buffer_.data(), buffer_.size()));
            if (length_ == 0) {
                ended_ = true;
                return -1;
            }
        }
        auto b = static_cast<std::uint8_t>(buffer_[position_ - start_]);
        if (b == TextFileEnd) {
            ended_ = true;
            return -1;
        }
        return b;
    }
    void take() { ++position_; }

    DosFile& file_;
    std::array<char, ReadChunkBytes> buffer_{};
    std::uint32_t position_ = 0;
    std::uint32_t start_ = 0;
    std::uint32_t length_ = 0;
    bool ended_ = false;
};

bool startsWithNoCase(const std::string& text, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

int numberAfter(const std::string& line, std::size_t from, int low, int high) {
    long value = from < line.size() ? decimalValue(line.substr(from)) : 0;
    return static_cast<int>(std::clamp<long>(value, low, high));
}

// Control characters would move the cursor or ring the bell in the writer;
// on the page they are blanks.
std::string plainText(std::string text) {
    for (char& c : text)
        if (static_cast<std::uint8_t>(c) < ' ')
            c = ' ';
    return text;
}

std::string fileNameOf(const std::string& path) {
    std::size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The log of the current card file as the log writer names it; used before
// the first line of this run is written.
std::string currentLogPath() {
    const ProcessState& ps = process();
    std::string name = ps.currentFileName;
    if (const auto& lf = optionValue(Option::LogFile))
        name = *lf;
    name = name.substr(0, name.find('.'));
    if (name.empty())
        return {};
    return ps.currentFileDrive + ps.currentFileDir + name + ".LOG";
}

// Everything the viewer changes outside its own window, put back however
// the viewer ends (also when a recovery point or the program's end passes).
struct ViewerGuard {
    ViewerGuard() {
        const ScreenState& s = screen();
        std::copy(std::begin(s.zones), std::end(s.zones), std::begin(zones));
        zoneCount = s.zoneCount;
        rightButtonKey = keyboard().rightButtonKey;
        splitPosition = recordStore().splitPosition;
    }
    ~ViewerGuard() {
        if (printed)
            platform().printerClose();
        file.reset();
        recordStore().splitPosition = splitPosition;
        if (screenSaved)
            restoreScreen(1);
        ScreenState& s = screen();
        std::copy(std::begin(zones), std::end(zones), std::begin(s.zones));
        s.zoneCount = zoneCount;
        keyboard().rightButtonKey = rightButtonKey;
        keyboard().inHelp = 0;
    }
    ViewerGuard(const ViewerGuard&) = delete;
    ViewerGuard& operator=(const ViewerGuard&) = delete;

    void saveScreenOnce() {
        if (!screenSaved)
            saveScreen(1);
        screenSaved = true;
    }

    ClickZone zones[ClickZoneCapacity]{};
    int zoneCount = 0;
    KeyCode rightButtonKey = 0;
    int splitPosition = SplitNone;
    bool screenSaved = false;
    bool printed = false;
    std::unique_ptr<DosFile> file;
};

void runLogFormatter(const std::string& logPath) {
    std::string arguments = formatText(LogPrintArguments, {logPath, message(MsgFormatterTitleArg)});
    int status = platform().runProgram(programFile(FormatterName), splitArguments(arguments));
    if (status != 0)
        waitForKey(WaitNoLimit);
}

struct Viewer {
    int topic = 0;
    bool fileLayout = false;
    bool jumpToEnd = false;
    bool firstPageFromOne = false;
    int leftColumn = HelpLeftColumn;
    int linesPerPage = HelpLinesPerPage;
    std::vector<std::uint32_t> pages{0};
    int current = 0; // index of the page on the screen
    bool lastPage = false;
    ViewerGuard* guard = nullptr;
    TextReader* reader = nullptr;

    bool printing() const { return topic == TopicLinkLogPrint; }

    void printLine(const std::string& text) {
        std::string line = text + PrinterLineEnd;
        guard->printed = true;
        // A printer that fails (and was not retried) ends the printing,
        // not the viewing.
        if (!platform().printerWrite(line.data(), line.size()))
            topic = TopicLinkLog;
    }

    // Reads (and, unless jumping, shows) the page that starts at the
    // current entry. False when the text has nothing more to show.
    bool readPage() {
        const bool draw = !jumpToEnd;
        reader->seek(pages[static_cast<std::size_t>(current)]);
        if (draw)
            clearWindow();
        int lines = (firstPageFromOne && current == 0) ? 1 : 0;
        bool ended = false;
        std::string line;
        for (;;) {
            std::uint32_t lineStart = reader->tell();
            if (!reader->readLine(line, ViewerLineLimit) || isEnd(line)) {
                ended = true;
                break;
            }
            bool shown = true;
            if (!fileLayout && line.size() >= 2 && line[0] == '.') {
                if (startsWithNoCase(line, ".pa")) {
                    lines = PageBreakLines;
                    shown = false;
                } else if (startsWithNoCase(line, ".l")) {
                    lines = numberAfter(line, 2, 0, MaxLineSetting);
                    shown = false;
                } else if (startsWithNoCase(line, ".x")) {
                    leftColumn = numberAfter(line, 2, 1, ScreenColumns - 2);
                    shown = false;
                }
            }
            if (shown) {
                // A line that would fall below the window opens the next page.
                if (lines + 1 > WindowRows) {
                    reader->seek(lineStart);
                    break;
                }
                if (!fileLayout && startsWithNoCase(line, ".c")) {
                    if (draw)
                        showTitle(plainText(line.substr(2)), lines + 1);
                } else {
                    showTextLine(line, lines + 1, draw);
                }
                ++lines;
            }
            if (lines > linesPerPage)
                break;
        }
        if (ended && lines == 0 && !jumpToEnd)
            return false;
        std::uint32_t next = reader->tell();
        if (ended) {
            lastPage = true;
        } else {
            std::string ahead;
            lastPage = !reader->readLine(ahead, ViewerLineLimit) || isEnd(ahead);
        }
        pages.resize(static_cast<std::size_t>(current) + 1);
        pages.push_back(next);
        return true;
    }

    bool isEnd(const std::string& line) const {
        return !fileLayout && startsWithNoCase(line, ".en");
    }

    void showTextLine(std::string line, int row, bool draw) {
        if (fileLayout)
            line.erase(0, line.find_first_not_of(' ') == std::string::npos
                              ? line.size()
                              : line.find_first_not_of(' '));
        line = plainText(line);
        if (!draw)
            return;
        if (printing())
            printLine(line);
        int room = ScreenColumns - 1 - leftColumn;
        gotoXY(leftColumn, row);
        writeMarkup(room > 0 ? line.substr(0, static_cast<std::size_t>(room)) : std::string());
    }

    void drawPageIndicator(int keptZones) {
        setZoneCount(keptZones);
        if (fileLayout || optionGiven(Option::Help))
            return;
        std::string text = message(lastPage ? MsgPageLast : MsgPageMore);
        int column = std::max(IndicatorEndColumn - static_cast<int>(text.size()), 1);
        setWindow(ViewerTitleWindow);
        gotoXY(IndicatorClearColumn, 2);
        clearToEndOfLine();
        gotoXY(column, 2);
        writeMarkup(text);
        addClickZone(ViewerTitleWindow.left - 1 + column - 1, 1, ScreenColumns - 1, 1, KeySpace);
        setWindow(WindowContent);
        setCursorShape(0);
    }
};

} // namespace

std::vector<std::string> splitArguments(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

std::string helpFilePath(int topic) {
    if (topic <= HighestHelpTopic)
        return process().helpPathPrefix + std::to_string(topic);
    const std::string& written = linkLog().linkLogPath;
    return written.empty() ? currentLogPath() : written;
}

bool helpTopicExists(int topic) {
    if (topic <= 0)
        return false;
    std::string path = helpFilePath(topic);
    return !path.empty() && platform().fileExists(path);
}

int showText(int topic) {
    KeyboardState& kb = keyboard();
    if (kb.inHelp != 0) {
        ++kb.inHelp;
        return 1;
    }
    kb.inHelp = 1;
    ViewerGuard guard;
    Viewer v;
    v.guard = &guard;
    if (topic == TopicLinkLogEnd) {
        topic = TopicLinkLog;
        v.jumpToEnd = true;
        v.firstPageFromOne = true;
    }
    const std::string path = helpFilePath(topic);
    if (path.empty() || !platform().fileExists(path))
        return 0;

    if (topic == TopicLinkLogPrint && platform().fileExists(programFile(FormatterName))) {
        guard.saveScreenOnce();
        openScreen(-1);
        runLogFormatter(path);
        topic = TopicLinkLog;
    }
    kb.rightButtonKey = KeyPgUp;
    guard.file = platform().openFile(path, OpenMode::Read);
    if (!guard.file)
        return 0;
    TextReader reader(*guard.file);
    v.reader = &reader;
    v.topic = topic;
    v.fileLayout = topic >= TopicLinkLog;
    if (v.fileLayout) {
        v.leftColumn = FileLeftColumn;
        v.linesPerPage = FileLinesPerPage;
    }

    guard.saveScreenOnce();
    openScreen(-1);
    const std::string name = fileNameOf(path);
    if ((v.fileLayout || optionGiven(Option::Help)) && !name.empty() && name[0] != '$') {
        setWindow(ViewerTitleWindow);
        gotoXY(NameColumn, 2);
        clearToEndOfLine();
        writeMarkup(formatText("[%s]", {name}));
    }
    setWindow(WindowFull);
    showTitleWithZones(message(MsgViewerKeyBar), KeyBarRow, -2, -1,
                       {KeyHome, KeyEnd, KeyPgUp, KeyPgDn});
    const int keptZones = zoneCount();
    setWindow(WindowContent);
    setCursorShape(0);

    bool needPage = true;
    bool delPressed = false;
    for (;;) {
        try {
            if (needPage) {
                if (!v.readPage())
                    return 0;
                if (v.jumpToEnd) {
                    if (v.lastPage) {
                        v.jumpToEnd = false;
                    } else {
                        ++v.current;
                    }
                    continue;
                }
            }
            needPage = true;
            v.drawPageIndicator(keptZones);
            int answer = waitForKey(WaitNavigation);
            const bool secondDel = delPressed && answer == WaitDel;
            delPressed = false;
            if (answer == CharEsc)
                return 0;
            if (kb.inHelp > 1) {
                kb.inHelp = 1;
                v.current = 0;
                continue;
            }
            const bool firstPage = v.current == 0;
            switch (answer) {
            case WaitDel:
                if (!v.fileLayout) {
                    platform().beep();
                } else if (secondDel) {
                    guard.file.reset();
                    platform().deleteFile(path);
                    return 0;
                } else {
                    platform().beep();
                    platform().beep();
                    delPressed = true;
                }
                needPage = false;
                break;
            case WaitPgUp:
            case WaitHome:
                if (firstPage) {
                    needPage = false;
                    break;
                }
                v.current = answer == WaitHome ? 0 : v.current - 1;
                break;
            case WaitEnd:
                if (v.lastPage) {
                    needPage = false;
                    break;
                }
                v.jumpToEnd = true;
                ++v.current;
                break;
            case WaitAltF10:
                v.current = 0;
                if (v.fileLayout)
                    v.topic = v.printing() ? TopicLinkLog : TopicLinkLogPrint;
                break;
            case WaitPgDn:
                if (v.lastPage) {
                    needPage = false;
                    break;
                }
                ++v.current;
                break;
            default:
                if (v.lastPage)
                    return 0;
                ++v.current;
                break;
            }
        } catch (const AbortPoint&) {
            // Ctrl-Break or a link abort while viewing: printing stops, the
            // page is shown again.
            if (v.topic > TopicLinkLog)
                v.topic = TopicLinkLog;
            v.jumpToEnd = false;
            needPage = true;
        }
    }
}

} // namespace vok
