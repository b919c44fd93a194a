/*
 * Turns command words into the actions a user would take in a PlainMainWindow and prints what its
 * boxes then hold; the electrical figures come from that window. RunAmpacity chooses between the
 * help, a session and a one-shot command. For a one-shot command, ParseOptions collects the
 * options in a Command as functions, and Convert or Table runs them on a new window before any
 * section, current or load goes in, because an option affects later results only. Session keeps
 * one window for its whole input, so each line acts on the state the earlier lines left.
 */
#include "ampacity_cli.h"

#include <engine/number_text.h>
#include <window/plain_main_window.h>

#include <algorithm>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string_view>

namespace ampelor::cli {
namespace {

using window::PlainMainWindow;
using window::PlainOptionButton;

// Written by hand and printed as it stands: a value added to Choices() or an action added to
// Session has to be entered here too.
constexpr std::string_view kHelp = R"(ampacity: the cross-section, safe current and long-term load of insulated building wire

Usage:
  ampacity section|current|load TEXT [options]
      TEXT is typed into that box of the calculator; prints the other two quantities.
      A section of 200 mm² or more prints 不能选择太大电线 and exits with status 1.
  ampacity table [options] [--csv|--json]
      Every section of the section list (1 to 150 mm²) with its current and load.
  ampacity --session
      Replays, from standard input, what a user does in the calculator's window, one action
      per line:
        section TEXT | current TEXT | load TEXT   click into that box and replace its text
        pick TEXT                                  choose TEXT from the section list
        material copper|aluminium                  click that option button
        insulation plastic|rubber
        laying plastic|iron|air
        wires 2|3|4
        supply 220|380
        pf TEXT                                    type TEXT as power factor and leave the box
      TEXT is everything after the first blank. Blank lines and lines starting with # are
      skipped. After section, current, load and pick the boxes are printed as
        [MsgBox=<message><TAB>]Combo1=<section><TAB>TextA=<current><TAB>TextW=<load><TAB>TextTM=<temperature>
      after pf "Text1=<power factor>", after an option nothing.
  ampacity --help

Options (defaults first):
  --material aluminium|copper     --insulation plastic|rubber
  --laying plastic|iron|air       (plastic conduit, iron conduit, in air)
  --wires 2|3|4                   (wires in one conduit)
  --supply 220|380                (220 V single-phase, 380 V three-phase)
  --pf TEXT                       power factor, clamped to 0.5 .. 1 (default 0.85)
Numbers use "." as decimal point. Options may also be written --name=value.

Exit status: 0 done, 1 section too large, 2 bad command, option or session line.
)";

// An option button group as the command and the session name it.
struct Choice {
  // Serves both as the option's name after "--" and as the first word of a session line.
  std::string_view name;
  // Pointers to members, not buttons, so that one table serves any window: w.*button gives the
  // button of the window at hand.
  std::vector<std::pair<std::string_view, PlainOptionButton PlainMainWindow::*>> values;
  // Ends the "expected ..." error messages; it is not built from the values, so the two must be
  // changed together.
  std::string_view valueList;
};

// Built on the first call and kept for the life of the program. FindChoice hands out pointers into
// it, so it must not become a temporary or change later.
const std::vector<Choice>& Choices() {
  static const std::vector<Choice> choices = {
      {"material", {{"copper", &PlainMainWindow::Option1}, {"aluminium", &PlainMainWindow::Option2}},
       "copper or aluminium"},
      {"insulation",
       {{"plastic", &PlainMainWindow::Option11}, {"rubber", &PlainMainWindow::Option12}},
       "plastic or rubber"},
      {"laying",
       {{"plastic", &PlainMainWindow::Option3},
        {"iron", &PlainMainWindow::Option4},
        {"air", &PlainMainWindow::Option5}},
       "plastic, iron or air"},
      {"wires",
       {{"2", &PlainMainWindow::Option7},
        {"3", &PlainMainWindow::Option8},
        {"4", &PlainMainWindow::Option9}},
       "2, 3 or 4"},
      {"supply", {{"220", &PlainMainWindow::Option6}, {"380", &PlainMainWindow::Option10}},
       "220 or 380"},
  };
  return choices;
}

// Compares exactly, case included. The nullptr for an unknown name is how Session and ParseOptions
// tell an option group from anything else.
const Choice* FindChoice(std::string_view name) {
  for (const Choice& c : Choices())
    if (c.name == name) return &c;
  return nullptr;
}

// The button for a value of the group, or nullptr.
PlainOptionButton PlainMainWindow::* FindValue(const Choice& c, std::string_view value) {
  // Searches this group only, since a word can occur in several: "plastic" is Option11 under
  // insulation but Option3 under laying.
  for (const auto& [text, button] : c.values)
    if (text == value) return button;
  return nullptr;
}

// Adds only the messages that came after the first messagesBefore ones. With one message from an
// earlier line and a second from this action, the loop starts at index 1 and prints just the
// second.
std::string BoxesLine(const PlainMainWindow& w, std::size_t messagesBefore) {
  std::string line;
  for (std::size_t i = messagesBefore; i < w.Messages().size(); ++i)
    line += "MsgBox=" + w.Messages()[i] + "\t";
  line += "Combo1=" + w.Combo1.Text() + "\tTextA=" + w.TextA.Text() +
          "\tTextW=" + w.TextW.Text() + "\tTextTM=" + w.TextTM.Text();
  return line;
}

// An empty line counts as blank too, which is what lets Session look at line.front() right after
// this test.
bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The result points into the caller's text, which has to outlive it. " air " gives "air"; a text
// of blanks only gives an empty view.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A bad line is reported and skipped, and the status stays kUsage to the end even if later lines
// are good. A section that is too large is no error here: its message is part of the printed line
// and the status stays as it was.
int Session(std::istream& in, std::ostream& out, std::ostream& err) {
  PlainMainWindow w;
  int status = kOk;
  std::string line;
  // Counts blank and comment lines as well, so that the number in an error is the line's place in
  // the input.
  for (long number = 1; std::getline(in, line); ++number) {
    // getline leaves the carriage return of a CRLF line in place; it would otherwise end up in the
    // box's text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (IsBlank(line) || line.front() == '#') continue;
    // Only the first blank separates: "load  abc" types " abc", with its blank. A word alone, as
    // in "current", finds no blank and types an empty text.
    const std::size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const std::string text = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    auto bad = [&](const std::string& why) {
      err << "ampacity: line " << number << ": " << why << "\n" << std::flush;
      status = kUsage;
    };
    // Has to be counted before the action, or BoxesLine would miss the message that the action
    // itself brings.
    const std::size_t messages = w.Messages().size();
    if (word == "section" || word == "current" || word == "load" || word == "pick") {
      if (word == "section") {
        w.EnterSection(text);
      } else if (word == "current") {
        w.EnterCurrent(text);
      } else if (word == "load") {
        w.EnterLoad(text);
      } else {
        const auto& list = PlainMainWindow::SectionList();
        // Only texts of the list reach PickSection, as a user can choose nothing else there: "7"
        // is refused, and the boxes stay as they are.
        if (std::find(list.begin(), list.end(), text) == list.end()) {
          bad("pick '" + text + "': not an item of the section list (1 to 150)");
          continue;
        }
        w.PickSection(text);
      }
      // Flushed line by line, so that a program driving the session through pipes can read each
      // answer before it sends its next action.
      out << BoxesLine(w, messages) << "\n" << std::flush;
    } else if (word == "pf") {
      w.EnterPowerFactor(text);
      out << "Text1=" << w.Text1.Text() << "\n" << std::flush;
    } else if (const Choice* c = FindChoice(word)) {
      // Blanks around an option's value are dropped, whereas the box texts above go in untouched.
      const auto button = FindValue(*c, Trim(text));
      if (!button) {
        bad(std::string(c->name) + " '" + text + "': expected " + std::string(c->valueList));
        continue;
      }
      w.Click(w.*button);
    } else {
      bad("unknown action '" + word + "'");
    }
  }
  return status;
}

// --- One-shot commands ------------------------------------------------------------------------

struct Command {
  std::string verb;
  // Set for section, current and load, empty for table; RunAmpacity chooses between Convert and
  // Table by it.
  std::optional<std::string> text;
  // Functions, because there is no window yet while the options are parsed. They run in the order
  // in which the options were given.
  std::vector<std::function<void(PlainMainWindow&)>> settings;
  std::vector<std::pair<std::string, std::string>> chosen;  // for the JSON table
  // Kept beside its entry in settings so that Convert can compare what was typed with what the box
  // made of it.
  std::optional<std::string> pf;
  enum class Format { Text, Csv, Json } format = Format::Text;
  // Tells a chosen format from the default, so that --csv with --json is refused while the same
  // one given twice passes.
  bool formatGiven = false;
};

// A text given for a box goes in as it would be pasted into the window's one-line box: up to its
// first line break. So "10" and "20" on two lines give 10, as in the window, not the 1020 that
// reading a number across the line feed would give, and the output keeps one line per quantity.
std::string FirstLine(const std::string& text) {
  // Without a line break find_first_of gives npos and the whole text stays; "2\r\n5" is cut at the
  // carriage return and gives "2".
  return text.substr(0, text.find_first_of("\r\n"));
}

// Parses options after the verb (and its TEXT); on error writes one line and returns false.
bool ParseOptions(const std::vector<std::string>& args, std::size_t i, Command& cmd,
                  std::ostream& err) {
  // Returns false so that a caller can report and leave in one statement.
  auto fail = [&](const std::string& why) {
    err << "ampacity: " << why << " (try ampacity --help)\n";
    return false;
  };
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--csv" || arg == "--json") {
      if (cmd.verb != "table") return fail("option '" + arg + "' is for the table only");
      const auto f = arg == "--csv" ? Command::Format::Csv : Command::Format::Json;
      if (cmd.formatGiven && cmd.format != f) return fail("--csv and --json exclude each other");
      cmd.format = f;
      cmd.formatGiven = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0) return fail("unexpected argument '" + arg + "'");
    std::string name = arg.substr(2), value;
    bool hasValue = false;
    // Splits at the first "=" only, so a later one stays in the value: "--pf=a=b" gives the name
    // "pf" and the value "a=b".
    if (const std::size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    const Choice* choice = FindChoice(name);
    if (!choice && name != "pf") return fail("unknown option '" + arg + "'");
    if (!hasValue) {
      if (i + 1 >= args.size()) return fail("option '--" + name + "' needs a value");
      // Takes the next argument whatever it looks like and moves i past it, so "--material --csv"
      // is reported as the bad value '--csv'.
      value = args[++i];
    }
    if (name == "pf") {
      value = FirstLine(value);
      cmd.pf = value;
      // Captured by copy: the function runs in Convert or Table, after this value has gone.
      cmd.settings.push_back([value](PlainMainWindow& w) { w.EnterPowerFactor(value); });
      continue;
    }
    const auto button = FindValue(*choice, value);
    if (!button)
      return fail("bad value '" + value + "' for --" + name + ": expected " +
                  std::string(choice->valueList));
    cmd.settings.push_back([button](PlainMainWindow& w) { w.Click(w.*button); });
    cmd.chosen.emplace_back(name, value);
  }
  return true;
}

// Reads the window's state, not the command's options, so defaults are named as well. An
// insulation factor of exactly 1 is shown as plastic, any other as rubber. The number of wires is
// left out in air, and the power factor is the number in use, not the text of its box.
std::string Selections(const PlainMainWindow& w) {
  const CalcOptions o = w.behaviour.Options();
  const ModelFactors& f = w.behaviour.Model().Factors();
  std::string s = o.copper ? "copper" : "aluminium";
  s += f.kInsulation == 1.0f ? ", plastic insulation" : ", rubber insulation";
  s += o.laying == Laying::InAir         ? ", in air"
       : o.laying == Laying::IronConduit ? ", iron conduit"
                                         : ", plastic conduit";
  if (o.laying != Laying::InAir)
    s += w.Option9.Value() ? ", 4 wires" : w.Option8.Value() ? ", 3 wires" : ", 2 wires";
  s += o.supply220 ? ", 220 V" : ", 380 V";
  s += ", power factor " + FormatSingle(f.powerFactor);
  return s;
}

// Needs cmd.text to be set. The settings run first, since a click after the text went in would not
// change the result.
int Convert(const Command& cmd, std::ostream& out, std::ostream& err) {
  PlainMainWindow w;
  for (const auto& set : cmd.settings) set(w);
  const std::string& text = *cmd.text;
  // Typed afresh, so that "section 2.5" converts although the box starts with that text.
  w.Retype(cmd.verb == "section"   ? PlainMainWindow::Field::Section
           : cmd.verb == "current" ? PlainMainWindow::Field::Current
                                   : PlainMainWindow::Field::Load,
           text);
  // Checked before anything is printed, so that a refused section leaves standard output empty.
  if (!w.Messages().empty()) {
    err << w.Messages().front() << "\n";
    return kTooLarge;
  }
  // A box whose text differs from what was typed was cut back to the limit: 300 typed as a current
  // comes back as 265 and gets the note, 100 stays 100 and gets none.
  auto note = [&](const std::string& typed, const std::string& shown) {
    return typed == shown ? std::string() : "   (from " + typed + ": the most that 150 mm² carries)";
  };
  out << "section  " << w.Combo1.Text() << " mm²\n";
  out << "current  " << w.TextA.Text() << " A"
      << (cmd.verb == "current" ? note(text, w.TextA.Text()) : "") << "\n";
  out << "load     " << w.TextW.Text() << " W"
      << (cmd.verb == "load" ? note(text, w.TextW.Text()) : "") << "\n";
  out << "with     " << Selections(w) << "\n";
  // Shown when the box changed the text: 1.5 comes back as 1, while 0.9 stays and needs no note.
  if (cmd.pf && *cmd.pf != w.Text1.Text())
    out << "note     power factor " << *cmd.pf << " taken as " << w.Text1.Text() << "\n";
  return kOk;
}

std::string JsonString(std::string_view s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      r += '\\';
      r += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static const char* hex = "0123456789abcdef";
      r += "\\u00";
      r += hex[(c >> 4) & 0xF];
      r += hex[c & 0xF];
    } else {
      r += c;
    }
  }
  return r + "\"";
}

// One window serves all rows: the settings are applied once, then each section of the list is
// picked and the boxes are copied before the next pick overwrites them.
int Table(const Command& cmd, std::ostream& out) {
  PlainMainWindow w;
  for (const auto& set : cmd.settings) set(w);
  struct Row {
    std::string section, current, load;
  };
  std::vector<Row> rows;
  for (const std::string& item : PlainMainWindow::SectionList()) {
    w.PickSection(item);
    rows.push_back({w.Combo1.Text(), w.TextA.Text(), w.TextW.Text()});
  }
  switch (cmd.format) {
    case Command::Format::Csv:
      out << "section_mm2,current_a,load_w\n";
      for (const Row& r : rows) out << r.section << "," << r.current << "," << r.load << "\n";
      break;
    case Command::Format::Json: {
      const CalcOptions o = w.behaviour.Options();
      const ModelFactors& f = w.behaviour.Model().Factors();
      out << "{\"material\":" << JsonString(o.copper ? "copper" : "aluminium")
          << ",\"insulation\":" << JsonString(f.kInsulation == 1.0f ? "plastic" : "rubber")
          << ",\"laying\":"
          << JsonString(o.laying == Laying::InAir         ? "air"
                        : o.laying == Laying::IronConduit ? "iron"
                                                          : "plastic")
          << ",\"wires\":" << (w.Option9.Value() ? 4 : w.Option8.Value() ? 3 : 2)
          << ",\"supply\":" << (o.supply220 ? 220 : 380)
          << ",\"power_factor\":" << FormatSingle(f.powerFactor) << ",\"rows\":[";
      for (std::size_t i = 0; i < rows.size(); ++i)
        out << (i ? "," : "") << "{\"section\":" << rows[i].section
            << ",\"current\":" << rows[i].current << ",\"load\":" << rows[i].load << "}";
      out << "]}\n";
      break;
    }
    case Command::Format::Text:
      out << "# " << Selections(w) << "\n";
      out << "section (mm²)  current (A)  load (W)\n";
      for (const Row& r : rows) {
        std::string line = r.section;
        // Pads to the column of the next heading, 15 for the current and 28 for the load, counted
        // from 0. The size + 1 keeps at least one blank after a text too long for its column.
        line.resize(std::max<std::size_t>(line.size() + 1, 15), ' ');
        line += r.current;
        line.resize(std::max<std::size_t>(line.size() + 1, 28), ' ');
        line += r.load;
        out << line << "\n";
      }
      break;
  }
  return kOk;
}

}  // namespace

int RunAmpacity(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream& err) {
  if (args.empty()) {
    err << "ampacity: missing command: section, current, load, table, --session or --help\n";
    return kUsage;
  }
  const std::string& verb = args[0];
  if (verb == "--help" || verb == "-h") {
    out << kHelp;
    return kOk;
  }
  if (verb == "--session") {
    if (args.size() > 1) {
      err << "ampacity: --session takes no other arguments ('" << args[1] << "')\n";
      return kUsage;
    }
    return Session(in, out, err);
  }
  Command cmd;
  cmd.verb = verb;
  std::size_t next = 1;
  if (verb == "section" || verb == "current" || verb == "load") {
    // The word after the command is the box's text as typed, even when it starts with "-".
    if (args.size() < 2) {
      err << "ampacity: " << verb << " needs the TEXT to type into its box\n";
      return kUsage;
    }
    cmd.text = FirstLine(args[1]);
    next = 2;
  } else if (verb != "table") {
    err << "ampacity: unknown command '" << verb << "' (try ampacity --help)\n";
    return kUsage;
  }
  // The search starts after the box's text, so "section --help" types "--help" into the box. It
  // comes before the parsing, so the help is shown even beside an option that would be refused.
  if (std::find(args.begin() + next, args.end(), "--help") != args.end()) {
    out << kHelp;
    return kOk;
  }
  if (!ParseOptions(args, next, cmd, err)) return kUsage;
  return cmd.text ? Convert(cmd, out, err) : Table(cmd, out);
}

}  // namespace ampelor::cli
