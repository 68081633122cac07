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
#include <optional>
#include <strings.h>
#include <utility>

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
    bool delPressed = false; // Del once: a second Del deletes the log
    std::string path;
    ViewerGuard* guard = nullptr;
    std::optional<TextReader> reader;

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
            if (!layoutCommand(line, lines)) {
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

    // The help layout's commands .pa (page break), .l (line) and .x (left
    // column); false for a line to show.
    bool layoutCommand(const std::string& line, int& lines) {
        if (fileLayout || line.size() < 2 || line[0] != '.')
            return false;
        if (startsWithNoCase(line, ".pa"))
            lines = PageBreakLines;
        else if (startsWithNoCase(line, ".l"))
            lines = numberAfter(line, 2, 0, MaxLineSetting);
        else if (startsWithNoCase(line, ".x"))
            leftColumn = numberAfter(line, 2, 1, ScreenColumns - 2);
        else
            return false;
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

    // Finds and opens the topic's text (after the formatter has printed the
    // log, when it is asked to and installed); false when there is none.
    bool open(int shownTopic) {
        if (shownTopic == TopicLinkLogEnd) {
            shownTopic = TopicLinkLog;
            jumpToEnd = true;
            firstPageFromOne = true;
        }
        path = helpFilePath(shownTopic);
        if (path.empty() || !platform().fileExists(path))
            return false;
        if (shownTopic == TopicLinkLogPrint && platform().fileExists(programFile(FormatterName))) {
            guard->saveScreenOnce();
            openScreen(-1);
            runLogFormatter(path);
            shownTopic = TopicLinkLog;
        }
        keyboard().rightButtonKey = KeyPgUp;
        guard->file = platform().openFile(path, OpenMode::Read);
        if (!guard->file)
            return false;
        reader.emplace(*guard->file);
        topic = shownTopic;
        fileLayout = topic >= TopicLinkLog;
        if (fileLayout) {
            leftColumn = FileLeftColumn;
            linesPerPage = FileLinesPerPage;
        }
        return true;
    }

    // The viewer's screen: the file's name in the title row, the key bar;
    // returns the number of click zones every page keeps.
    int drawFrame() {
        guard->saveScreenOnce();
        openScreen(-1);
        const std::string name = fileNameOf(path);
        if ((fileLayout || optionGiven(Option::Help)) && !name.empty() && name[0] != '$') {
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
        return keptZones;
    }

    enum class Step { ReadPage, KeepPage, Close };

    // Del on a log: twice deletes it; on help it only beeps.
    Step deleteKey(bool secondDel) {
        if (!fileLayout) {
            platform().beep();
        } else if (secondDel) {
            guard->file.reset();
            platform().deleteFile(path);
            return Step::Close;
        } else {
            platform().beep();
            platform().beep();
            delPressed = true;
        }
        return Step::KeepPage;
    }

    // A page key: which page comes next, or the end of the viewer.
    Step pageKey(int answer, bool secondDel) {
        switch (answer) {
        case WaitDel:
            return deleteKey(secondDel);
        case WaitPgUp:
        case WaitHome:
            if (current == 0)
                return Step::KeepPage;
            current = answer == WaitHome ? 0 : current - 1;
            return Step::ReadPage;
        case WaitEnd:
            if (lastPage)
                return Step::KeepPage;
            jumpToEnd = true;
            ++current;
            return Step::ReadPage;
        case WaitAltF10:
            current = 0;
            if (fileLayout)
                topic = printing() ? TopicLinkLog : TopicLinkLogPrint;
            return Step::ReadPage;
        case WaitPgDn:
            if (lastPage)
                return Step::KeepPage;
            ++current;
            return Step::ReadPage;
        default:
            if (lastPage)
                return Step::Close;
            ++current;
            return Step::ReadPage;
        }
    }

    // Pages until Esc, the end or a deleted log.
    void browse(int keptZones) {
        KeyboardState& kb = keyboard();
        bool needPage = true;
        for (;;) {
            try {
                if (needPage) {
                    if (!readPage())
                        return;
                    if (jumpToEnd) {
                        if (lastPage)
                            jumpToEnd = false;
                        else
                            ++current;
                        continue;
                    }
                }
                needPage = true;
                drawPageIndicator(keptZones);
                int answer = waitForKey(WaitNavigation);
                const bool secondDel = std::exchange(delPressed, false) && answer == WaitDel;
                if (answer == CharEsc)
                    return;
                if (kb.inHelp > 1) {
                    kb.inHelp = 1;
                    current = 0;
                    continue;
                }
                Step step = pageKey(answer, secondDel);
                if (step == Step::Close)
                    return;
                needPage = step == Step::ReadPage;
            } catch (const AbortPoint&) {
                // Ctrl-Break or a link abort while viewing: printing stops,
                // the page is shown again.
                if (topic > TopicLinkLog)
                    topic = TopicLinkLog;
                jumpToEnd = false;
                needPage = true;
            }
        }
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
    if (v.open(topic))
        v.browse(v.drawFrame());
    return 0;
}

} // namespace vok
