#include "tools/vokmsg/checker.h"

#include "core/message_numbers.h"
#include "tools/vokmsg/requirements.h"
#include "tools/vokmsg/screen_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>

namespace vok::msgtool {

namespace {

constexpr unsigned char ChoiceMark = 0xFE; // skipped by the writer, brackets a choice
constexpr unsigned char DoubleLine = 0xCD; // a text starting with it is not decorated
constexpr std::size_t MaxChoiceChars = 8;  // the chooser's edit field
constexpr std::size_t MainQuitLetter = 7;

std::string typeName(char t) {
    switch (t) {
    case 'i':
        return "%d";
    case 'l':
        return "%ld";
    case 's':
        return "%s";
    case 'c':
        return "%c";
    default:
        return "?";
    }
}

std::string typeList(const std::string& types) {
    if (types.empty())
        return "none";
    std::string out;
    for (char t : types) {
        if (!out.empty())
            out += ' ';
        out += typeName(t);
    }
    return out;
}

bool isUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

// A byte the mark-up writer uses up without showing it.
std::size_t hiddenLength(const std::string& text, std::size_t i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b == ChoiceMark || b == '|')
        return 1;
    if (b == '^')
        return i + 1 < text.size() ? 2 : 1;
    return 0;
}

struct Item {
    std::size_t open;
    std::size_t close;
};

// Pairs of '[' and the next ']', as the zone builder walks them.
std::vector<Item> bracketItems(const std::string& text) {
    std::vector<Item> items;
    std::size_t pos = 0;
    while (true) {
        std::size_t open = text.find('[', pos);
        if (open == std::string::npos)
            break;
        std::size_t close = text.find(']', open + 1);
        if (close == std::string::npos)
            break;
        items.push_back({open, close});
        pos = close + 1;
    }
    return items;
}

// Alt with one of these German keys is a hot key when the messages are
// German, so the German hot-key list may hold them (u, o, a umlaut).
constexpr unsigned char GermanHotKeys[] = {0x81, 0x94, 0x84};
constexpr const char* German = "GR";

// Bytes the mark-up writer takes as the fourth highlight delimiter for some
// country code: the apostrophe (UK), 174 (other countries) and 253 (Italian
// messages outside the UK). A file can be used with any country code.
struct FourthDelimiter {
    unsigned char byte;
    const char* name;
};
constexpr FourthDelimiter kFourthDelimiters[] = {
    {'\'', "an apostrophe"},
    {0xAE, "the guillemet 174"},
    {0xFD, "the byte 253"},
};

class MessageChecker {
  public:
    MessageChecker(const MessageFile& file, std::vector<Problem>& problems,
                   const std::string& language)
        : file_(file), problems_(problems), language_(language) {}

    void check(const Message& m) {
        message_ = &m;
        const MessageRequirement* req = requirementFor(m.number);
        checkFormat(req ? req->format : nullptr);
        checkMarkup(req && req->checks.rule == Rule::HidesCommand);
        if (!req)
            return;
        if (req->letters > 0)
            checkLetters(*req);
        const MessageChecks& c = req->checks;
        if (c.items > 0)
            checkItems(*req);
        if (c.zoneShift >= 0)
            checkZones(c.zoneShift);
        if (c.choices > 0)
            checkChoices(c.choices);
        if (c.hintFrom >= 0)
            checkHint(c.hintFrom);
        if (c.contains && m.text.find(c.contains) == std::string::npos)
            report(std::string("must contain \"") + c.contains + "\" (" + req->why + ")");
        checkRule(c.rule, req->why);
    }

  private:
    void report(const std::string& text) {
        problems_.push_back({message_->lineNo, message_->number, text});
    }

    const std::string& text() const { return message_->text; }

    void checkFormat(const char* format) {
        std::string types;
        std::string error;
        if (!placeholderTypes(text(), types, error)) {
            report(error);
            return;
        }
        if (!format) {
            if (text().find('%') != std::string::npos)
                report("holds '%' but is shown as it is, not as a format");
            return;
        }
        std::string wanted = format;
        bool mayStop = !wanted.empty() && wanted.back() == '?';
        if (mayStop)
            wanted.pop_back();
        bool ok = mayStop
                      ? wanted.compare(0, types.size(), types) == 0 && types.size() <= wanted.size()
                      : types == wanted;
        if (!ok)
            report("placeholders " + typeList(types) + ", expected " + (mayStop ? "at most " : "") +
                   typeList(wanted));
    }

    void checkLetters(const MessageRequirement& req) {
        const std::string& t = text();
        if (t.size() < static_cast<std::size_t>(req.letters))
            report("letter list has " + std::to_string(t.size()) + " letters, needs " +
                   std::to_string(req.letters) + " (" + req.why + ")");
        std::set<char> seen;
        const bool umlauts = language_ == German && req.number == MsgHotKeyLetters;
        for (char c : t) {
            bool german =
                umlauts && std::find(std::begin(GermanHotKeys), std::end(GermanHotKeys),
                                     static_cast<unsigned char>(c)) != std::end(GermanHotKeys);
            if (!isUpperLetter(c) && !german) {
                report(std::string("letter list holds '") + c +
                       "'; only A to Z can be typed and compared");
                return;
            }
            if (!seen.insert(c).second)
                report(std::string("letter '") + c +
                       "' occurs twice; its second place can never be chosen");
        }
        if (req.checks.letterAt) {
            std::string fixed = req.checks.letterAt;
            for (std::size_t i = 0; i < fixed.size(); ++i) {
                if (fixed[i] != '.' && (i >= t.size() || t[i] != fixed[i]))
                    report("letter " + std::to_string(i) + " must be '" + std::string(1, fixed[i]) +
                           "' (" + req.why + ")");
            }
        }
    }

    void checkItems(const MessageRequirement& req) {
        std::size_t n = bracketItems(text()).size();
        auto wanted = static_cast<std::size_t>(req.checks.items);
        bool exact = req.checks.zoneShift >= 0;
        if (exact ? n != wanted : n < wanted)
            report(std::to_string(n) + " bracketed items, needs " + (exact ? "" : "at least ") +
                   std::to_string(wanted) + " (" + req.why + ")");
    }

    // The zone of an item is placed from the byte offsets of the given text,
    // so every byte the writer swallows in front of an item moves the zone.
    void checkZones(int shift) {
        const std::string& t = text();
        std::size_t start = (!t.empty() && t[0] == '!') ? 1 : 0;
        if (shift == 1 && start == 0) {
            report("zone bar drawn with column offset -1 must start with '!'");
            return;
        }
        if (start >= t.size() ||
            (t[start] != ' ' && static_cast<unsigned char>(t[start]) != DoubleLine)) {
            report("zone bar must start with a blank or a double line, else it is decorated and "
                   "its zones move");
            return;
        }
        std::vector<Item> items = bracketItems(t);
        std::size_t hidden = start;
        std::size_t i = start;
        for (const Item& item : items) {
            while (i < item.open) {
                std::size_t h = hiddenLength(t, i);
                hidden += h;
                i += h ? h : 1;
            }
            if (hidden != static_cast<std::size_t>(shift)) {
                report("item at byte " + std::to_string(item.open) + " has " +
                       std::to_string(hidden) + " undisplayed bytes before it, its zone needs " +
                       std::to_string(shift));
                return;
            }
            i = item.open + 1;
        }
    }

    void checkChoices(int wanted) {
        const std::string& t = text();
        std::size_t first = t.find(static_cast<char>(ChoiceMark));
        std::size_t equals = t.find('=');
        if (equals == std::string::npos || (first != std::string::npos && equals > first))
            report("needs its label and '=' before the first choice");
        std::vector<std::string> choices;
        std::size_t pos = 0;
        while (true) {
            std::size_t open = t.find(static_cast<char>(ChoiceMark), pos);
            if (open == std::string::npos)
                break;
            std::size_t close = t.find(static_cast<char>(ChoiceMark), open + 1);
            if (close == std::string::npos) {
                report("a choice is opened with FEh but never closed");
                break;
            }
            choices.push_back(t.substr(open + 1, close - open - 1));
            pos = close + 1;
        }
        if (choices.size() != static_cast<std::size_t>(wanted))
            report(std::to_string(choices.size()) + " choices between FEh bytes, needs " +
                   std::to_string(wanted));
        std::set<std::string> seen;
        for (const std::string& c : choices) {
            if (c.empty() || c.size() > MaxChoiceChars)
                report("choice \"" + c +
                       "\" must have 1 to 8 characters to be typed in the chooser");
            for (char ch : c) {
                bool typeable = isUpperLetter(ch) || (ch >= '0' && ch <= '9') ||
                                std::string("-_!(){}#&@$").find(ch) != std::string::npos;
                if (!typeable) {
                    report("choice \"" + c + "\" cannot be typed as shown (upper case, no blanks)");
                    break;
                }
            }
            if (!seen.insert(c).second)
                report("choice \"" + c + "\" occurs twice");
        }
    }

    void checkHint(int from) {
        const Message* letters = nullptr;
        for (const Message& m : file_.messages)
            if (m.number == from)
                letters = &m;
        if (!letters || letters->text.size() < 2)
            return;
        std::string hint =
            "(" + letters->text.substr(0, 1) + "/" + letters->text.substr(1, 1) + ") ";
        const std::string& t = text();
        if (t.size() < hint.size() || t.compare(t.size() - hint.size(), hint.size(), hint) != 0)
            report("must end with the answer hint \"" + hint + "\" (letters of message " +
                   std::to_string(from) + ")");
    }

    void checkRule(Rule rule, const char* why) {
        const std::string& t = text();
        switch (rule) {
        case Rule::None:
        case Rule::HidesCommand:
            return;
        case Rule::NonEmpty:
            if (t.empty())
                report(std::string("must not be empty (") + why + ")");
            return;
        case Rule::UpperCase:
            if (std::any_of(t.begin(), t.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
                report(std::string("must be upper case (") + why + ")");
            return;
        case Rule::BatchSafe:
            for (char c : t) {
                bool plain = isUpperLetter(c) || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == ' ' || c == '-' || c == '.' || c == ',';
                if (!plain) {
                    report(std::string("holds '") + c +
                           "'; only letters, digits, blanks and - . , (" + why + ")");
                    return;
                }
            }
            return;
        case Rule::Hidden2:
        case Rule::Hidden3: {
            std::size_t wanted = rule == Rule::Hidden2 ? 2 : 3;
            std::size_t hidden = 0;
            for (std::size_t i = 0; i < t.size();) {
                std::size_t h = hiddenLength(t, i);
                hidden += h;
                i += h ? h : 1;
            }
            if (hidden < wanted)
                report("needs " + std::to_string(wanted) +
                       " undisplayed mark-up bytes or its end falls off the row (" + why + ")");
            return;
        }
        }
    }

    // Slips that the writer would show wrongly on any screen line. A command
    // description is never written as mark-up; its bar has another meaning.
    void checkMarkup(bool description) {
        const std::string& t = text();
        if (!t.empty() && t.back() == '^')
            report("ends with '^', which switches to black on blue");
        for (const FourthDelimiter& d : kFourthDelimiters)
            if (t.find(static_cast<char>(d.byte)) != std::string::npos)
                report(std::string("holds ") + d.name +
                       ", which the writer takes as a highlight delimiter with some country codes");
        std::size_t delimiters = std::count_if(
            t.begin(), t.end(), [](char c) { return c == '[' || c == ']' || c == '|'; });
        if (!description && delimiters % 2 != 0)
            report("odd number of highlight delimiters [ ] |: a highlight is left open");
    }

    const MessageFile& file_;
    std::vector<Problem>& problems_;
    const std::string& language_;
    const Message* message_ = nullptr;
};

// Checks that look at several messages together: widths with the texts
// that fill a placeholder, menus with their items.
class ScreenChecker {
  public:
    ScreenChecker(const MessageFile& file, std::vector<Problem>& problems) : problems_(problems) {
        for (const Message& m : file.messages)
            byNumber_[m.number] = &m;
    }

    void check() {
        for (const auto& [number, m] : byNumber_)
            checkWidth(*m);
        checkMenus();
        checkQuitCorner();
        checkRetryPrompt();
    }

  private:
    const Message* find(int number) const {
        auto it = byNumber_.find(number);
        return it == byNumber_.end() ? nullptr : it->second;
    }

    void report(const Message& m, const std::string& text) {
        problems_.push_back({m.lineNo, m.number, text});
    }

    void checkWidth(const Message& m) {
        const WidthRule* rule = widthRuleFor(m.number);
        // Console texts run over several lines; their rows are not placed.
        if (!rule && m.text.find_first_of("\r\n") != std::string::npos)
            return;
        int argumentCells = 0;
        if (rule)
            for (int from : rule->argumentFrom)
                if (const Message* a = from > 0 ? find(from) : nullptr)
                    argumentCells = std::max(argumentCells, shownCells(a->text, 0));
        int limit = rule ? rule->maxCells : RowCells;
        int cells = placedCells(rule, m.text, argumentCells);
        if (cells > limit)
            report(m, "takes " + std::to_string(cells) + " cells, its place has " +
                          std::to_string(limit) + " (" +
                          (rule ? rule->why : "one row of the content window") + ")");
    }

    // Each item shows its letter highlighted; the menu's letter list must
    // hold that letter at the item's place, and an item that appears in
    // several menus keeps one letter.
    void checkMenus() {
        std::map<int, std::pair<char, const char*>> letterOfItem;
        for (const MenuLetters& menu : menuLetters()) {
            const Message* list = find(menu.letters);
            if (!list)
                continue;
            for (int pos = 0; pos < menu.itemCount; ++pos) {
                int item = menu.items[static_cast<std::size_t>(pos)];
                const Message* itemText = item >= 0 ? find(item) : nullptr;
                if (!itemText || static_cast<std::size_t>(pos) >= list->text.size())
                    continue;
                char letter = list->text[static_cast<std::size_t>(pos)];
                if (!isUpperLetter(letter))
                    continue; // reported with the list itself
                char shown = highlightedLetter(itemText->text);
                if (shown != 0 && shown != letter)
                    report(*list, std::string("letter ") + std::to_string(pos) + " is '" + letter +
                                      "' but its item, message " + std::to_string(item) +
                                      ", highlights '" + shown + "' (" + menu.menu + ")");
                auto [it, fresh] = letterOfItem.try_emplace(item, letter, menu.menu);
                if (!fresh && it->second.first != letter)
                    report(*list, "message " + std::to_string(item) + " has the letter '" +
                                      std::string(1, letter) + "' here but '" +
                                      std::string(1, it->second.first) + "' in the " +
                                      it->second.second);
            }
        }
    }

    // A click on the main menu's corner item gives the letter after its
    // '[', which must be the quit letter of the main menu.
    void checkQuitCorner() {
        const Message* corner = find(MsgExitItemFirstScreen);
        const Message* letters = find(MsgMainLetters);
        if (!corner || !letters || letters->text.size() <= MainQuitLetter)
            return;
        std::size_t open = corner->text.find('[');
        if (open == std::string::npos || open + 1 >= corner->text.size())
            return;
        char key =
            static_cast<char>(std::toupper(static_cast<unsigned char>(corner->text[open + 1])));
        char quit = letters->text[MainQuitLetter];
        if (isUpperLetter(quit) && key != quit)
            report(*corner, std::string("a click gives '") + key +
                                "', but the main menu quits with '" + quit +
                                "' (letter 7 of message 354)");
    }

    // The critical-error prompt names the yes and no letters in its text.
    void checkRetryPrompt() {
        const Message* prompt = find(MsgCriticalPrompt);
        const Message* yesNo = find(MsgYesNoLetters);
        if (!prompt || !yesNo || yesNo->text.size() < 2)
            return;
        const std::string& t = prompt->text;
        for (char letter : yesNo->text.substr(0, 2)) {
            bool named = false;
            for (std::size_t i = t.find(letter); i != std::string::npos && !named;
                 i = t.find(letter, i + 1)) {
                bool before = i > 0 && std::isalnum(static_cast<unsigned char>(t[i - 1]));
                bool after = i + 1 < t.size() && std::isalnum(static_cast<unsigned char>(t[i + 1]));
                named = !before && !after;
            }
            if (!named)
                report(*prompt, std::string("does not name the letter '") + letter +
                                    "' of message 3 that answers it");
        }
    }

    std::vector<Problem>& problems_;
    std::map<int, const Message*> byNumber_;
};

} // namespace

bool placeholderTypes(const std::string& text, std::string& types, std::string& error) {
    types.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        std::size_t start = i++;
        if (i < text.size() && text[i] == '%')
            continue;
        while (i < text.size() && std::string("-+ #0").find(text[i]) != std::string::npos)
            ++i;
        bool star = false;
        while (i < text.size() &&
               ((text[i] >= '0' && text[i] <= '9') || text[i] == '.' || text[i] == '*')) {
            star = star || text[i] == '*';
            ++i;
        }
        std::string length;
        while (i < text.size() && std::string("hlLqjzt").find(text[i]) != std::string::npos)
            length += text[i++];
        if (i >= text.size()) {
            error = "a '%' at the end starts no placeholder";
            return false;
        }
        std::string conversion = text.substr(start, i - start + 1);
        if (star) {
            error = "placeholder " + conversion + " takes its width from an extra argument";
            return false;
        }
        char conv = text[i];
        if (std::string("diouxX").find(conv) != std::string::npos) {
            if (length.empty() || length == "h" || length == "hh") {
                types += 'i';
                continue;
            }
            if (length == "l") {
                types += 'l';
                continue;
            }
        } else if ((conv == 's' || conv == 'c') && length.empty()) {
            types += conv;
            continue;
        }
        error = "placeholder " + conversion + " is not one the program passes (%d, %ld, %s, %c)";
        return false;
    }
    return true;
}

std::vector<Problem> checkMessageFile(const MessageFile& file, int expectedCount,
                                      const std::string& language) {
    std::vector<Problem> problems;
    for (const ReadIssue& issue : file.issues)
        problems.push_back({issue.lineNo, issue.number, issue.problem});

    MessageChecker checker(file, problems, language);
    for (const Message& m : file.messages)
        checker.check(m);
    ScreenChecker(file, problems).check();

    auto count = static_cast<int>(file.messages.size());
    if (count != expectedCount)
        problems.push_back({0, -1,
                            std::to_string(count) + " message lines, expected " +
                                std::to_string(expectedCount) + " (numbers 0 to " +
                                std::to_string(expectedCount - 1) + ")"});
    for (const MessageRequirement& req : messageRequirements())
        if (req.number >= count && req.number < expectedCount)
            problems.push_back({0, req.number,
                                *req.why ? std::string("missing (") + req.why + ")"
                                         : std::string("missing (") + req.name + ")"});

    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return a.lineNo < b.lineNo; });
    return problems;
}

std::string languageOfPath(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::string upper;
    for (char c : name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.size() < 7 || upper.compare(0, 5, "MSGS.") != 0)
        return "";
    return upper.substr(5, 2);
}

std::string formatProblem(const std::string& path, const Problem& problem) {
    std::string out = path + ":";
    if (problem.lineNo > 0)
        out += std::to_string(problem.lineNo) + ":";
    out += " ";
    if (problem.number >= 0)
        out += "message " + std::to_string(problem.number) + ": ";
    return out + problem.text;
}

} // namespace vok::msgtool
