// The ampacity program itself, started as a user or a script starts it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The two streams are kept apart, so that a test can demand that one of them stays empty.
struct Outcome {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out, err;
};

// Runs the program with args, feeding it input on standard input.
Outcome Spawn(const std::vector<std::string>& args, const std::string& input = {}) {
  // In each pair, index 0 is the end to read from and index 1 the end to write to.
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) ADD_FAILURE() << "pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The copies made by dup2 stay open. The originals must go: a child still holding in[1] would
    // be a writer to its own standard input and never see its end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // execv wants an array of char pointers closed by a null pointer. They point into args, which
    // lives until the call.
    std::vector<char*> argv{const_cast<char*>(AMPACITY_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(AMPACITY_PROGRAM, argv.data());
    // Reached only when execv failed. _exit leaves without flushing the stream buffers or running
    // the exit handlers that the child copied from the test program; 127 is what shells give for a
    // command not found.
    _exit(127);
  }
  // The parent gives up the child's ends. With out[1] or err[1] still open here, read would never
  // report the end of the output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A child that exits without reading its input would otherwise kill the test program at the next
  // write; ignored, the signal becomes an error from write.
  signal(SIGPIPE, SIG_IGN);
  // A blocking write could stop on a full pipe while the child waits for its own output to be
  // read, and both would wait for ever.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  Outcome o;
  std::size_t written = 0;
  int inFd = in[1];
  // Nothing to send: closing at once lets the child see the end of its input.
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    // The third entry is watched only while input is left to send. A minute without any event, or
    // a poll that fails, ends the loop.
    if (poll(fds, inFd >= 0 ? 3 : 2, 60000) <= 0) break;
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      // A stream whose writer has gone may report POLLHUP alone; the read then returns 0, which
      // marks the stream as finished.
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0)
        (i == 0 ? o.out : o.err).append(buf, static_cast<std::size_t>(n));
      else
        (i == 0 ? outOpen : errOpen) = false;
    }
    // An error or a hang-up counts as ready too, so that the write below runs, fails and ends the
    // sending.
    if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(inFd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // EAGAIN only means that the pipe is full, and the next round tries again. After any other
      // error the rest of the input is given up by counting it as written, so the block below
      // closes the pipe.
      if (n < 0 && errno != EAGAIN) written = input.size();
      if (written == input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  close(out[0]);
  close(err[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // A child ended by a signal has no exit status and gives -1, which no test takes for one of the
  // program's own.
  o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return o;
}

// A line break at the end adds no empty line: "a\nb\n" gives two lines and an empty text none, so
// the counts in the tests are counts of printed lines.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> lines;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The value after a label in the person-readable output ("current  18 A" -> "18").
std::string Value(const std::string& out, const std::string& label) {
  // The blank after the label keeps "2.5" from matching a line that starts with "2.50". In the
  // text table the section is the label, so Value(out, "2.5") gives that row's current. With no
  // such line the returned text says so in the failure message.
  for (const std::string& line : Lines(out)) {
    if (line.rfind(label + " ", 0) != 0) continue;
    std::istringstream words(line.substr(label.size()));
    std::string v;
    words >> v;
    return v;
  }
  return "<no " + label + " line>";
}

// The quantities are texts, since the tests compare what is printed character by character,
// rounding included.
struct Example {
  std::vector<std::string> args;
  const char *section, *current, *load;
};

// GoogleTest finds this by its name and parameters and uses it to show the arguments of a failing
// example.
void PrintTo(const Example& e, std::ostream* os) {
  for (const auto& a : e.args) *os << a << " ";
}

class WorkedExamples : public testing::TestWithParam<Example> {};

// The three quantities, one line each, then the selections.
TEST_P(WorkedExamples, PrintTheOtherTwoQuantities) {
  const Example& e = GetParam();
  const Outcome o = Spawn(e.args);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(Value(o.out, "section"), e.section) << o.out;
  EXPECT_EQ(Value(o.out, "current"), e.current) << o.out;
  EXPECT_EQ(Value(o.out, "load"), e.load) << o.out;
  const std::vector<std::string> lines = Lines(o.out);
  // Stops here if lines are missing, since the checks below index the first four.
  ASSERT_GE(lines.size(), 4u) << o.out;
  EXPECT_EQ(lines[0], std::string("section  ") + e.section + " mm²") << o.out;
  // Only the beginning is compared, because a capped current or load has a note after its unit.
  EXPECT_EQ(lines[1].rfind(std::string("current  ") + e.current + " A", 0), 0u) << o.out;
  EXPECT_EQ(lines[2].rfind(std::string("load     ") + e.load + " W", 0), 0u) << o.out;
  EXPECT_EQ(lines[3].rfind("with     ", 0), 0u) << o.out;
}

// The loads can be checked by hand. At 220 V, load is current × 220 × power factor: 18 × 220 ×
// 0.85 = 3366. At 380 V a factor 1.732 comes in: 44.1 × 380 × 0.85 × 1.732 = 24671.1. A power
// factor of 1.2 counts as 1, so 48 × 220 = 10560; 0.3 and "abc" count as 0.5 and give 5280.
// Currents and loads past the last section come back as 150 mm² with its values, 265 and 49555.
INSTANTIATE_TEST_SUITE_P(
    Commands, WorkedExamples,
    testing::Values(
        Example{{"section", "2.5"}, "2.5", "18", "3366"},
        Example{{"load", "3366"}, "2.5", "18", "3366"},
        Example{{"current", "18"}, "2.5", "18", "3366"},
        Example{{"section", "2.5", "--material", "copper"}, "2.5", "24", "4488"},
        Example{{"section", "1", "--material=copper"}, "1", "12.9", "2412.3"},
        Example{{"current", "24", "--material", "copper"}, "2.5", "24", "4488"},
        Example{{"section", "10"}, "10", "48", "8976"},
        Example{{"section", "35"}, "35", "98", "18326"},
        Example{{"section", "150"}, "150", "265", "49555"},
        Example{{"section", "4", "--laying", "iron"}, "4", "31.3", "5853.1"},
        Example{{"section", "16", "--laying", "iron"}, "16", "74.9", "14006.3"},
        Example{{"section", "50", "--laying", "iron"}, "50", "133.4", "24945.8"},
        Example{{"current", "31.3", "--laying", "iron"}, "4.3", "31.3", "5853.1"},
        Example{{"section", "25", "--wires", "3", "--laying", "air"}, "25", "114.8", "21467.6"},
        Example{{"section", "25", "--laying", "air", "--wires", "3"}, "25", "114.8", "21467.6"},
        Example{{"section", "2.5", "--insulation", "rubber", "--wires", "4"}, "2.5", "13.5",
                "2524.5"},
        Example{{"section", "6", "--material", "copper", "--supply", "380"}, "6", "44.1",
                "24671.1"},
        Example{{"load", "20000", "--supply", "380"}, "6.5", "35.8", "20000"},
        Example{{"current", "100"}, "36.1", "100", "18700"},
        Example{{"current", "300"}, "150", "265", "49555"},
        Example{{"current", "400", "--material", "copper"}, "150", "344.5", "64421.5"},
        Example{{"current", "250", "--insulation", "rubber", "--wires", "4"}, "150", "198.2836",
                "37079"},
        Example{{"load", "60000"}, "150", "265", "49555"},
        Example{{"load", "1000"}, "0.7", "5.3", "1000"},
        Example{{"section", "10", "--pf", "1.2"}, "10", "48", "10560"},
        Example{{"section", "10", "--pf", "0.3"}, "10", "48", "5280"},
        Example{{"section", "10", "--pf", "abc"}, "10", "48", "5280"},
        // The band above the middle curve: 35 mm².
        Example{{"current", "90"}, "35", "90", "16830"},
        Example{{"load", "16830"}, "35", "90", "16830"},
        // Texts no box would sensibly hold.
        Example{{"current", "1e39"}, "150", "265", "49555"},
        Example{{"load", "1e999"}, "150", "265", "49555"},
        Example{{"current", "-5"}, "0", "-5", "0"}));

// A box holds one line: a text of several lines goes in up to its first line break, as a paste
// into the window's box does ("10" and "20" give 10, not the 1020 that reading a number across
// the line feed would give), and the output keeps one line per quantity.
INSTANTIATE_TEST_SUITE_P(
    TextsOfSeveralLines, WorkedExamples,
    testing::Values(Example{{"section", "10\n20"}, "10", "48", "8976"},
                    Example{{"section", "10\n"}, "10", "48", "8976"},
                    Example{{"section", "2\r\n5"}, "2", "14.4", "2692.8"},
                    Example{{"current", "100\n5"}, "36.1", "100", "18700"},
                    Example{{"current", "30\n0"}, "5", "30", "5610"},
                    Example{{"load", "3366\n0"}, "2.5", "18", "3366"},
                    Example{{"load", "1000\n"}, "0.7", "5.3", "1000"},
                    Example{{"section", "10", "--pf", "0.9\n5"}, "10", "48", "9504"},
                    Example{{"section", "10", "--pf=0.5\n5"}, "10", "48", "5280"}));

// 1e39 is beyond single precision and 1e999 beyond double precision; both must be refused just
// like 200. Standard output stays empty, so a script cannot take a stale figure for a result.
TEST(Ampacity, ASectionTooLargeIsRefused) {
  for (const char* section : {"200", "1e39", "1e999"}) {
    const Outcome o = Spawn({"section", section});
    EXPECT_EQ(o.status, 1) << section;
    EXPECT_EQ(o.err, "不能选择太大电线\n");
    EXPECT_EQ(o.out, "");
  }
}

// Both corrections at once: the current 300 falls to 265 and the power factor 1.5 to 1, so the
// load is 265 × 220 = 58300.
TEST(Ampacity, CappedValuesAndClampedPowerFactorAreShown) {
  const Outcome o = Spawn({"current", "300", "--pf", "1.5"});
  ASSERT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("from 300"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("power factor 1.5 taken as 1"), std::string::npos) << o.out;
  EXPECT_EQ(Value(o.out, "load"), "58300");
}

// The whole output, as the README shows it: the selections line names the power factor as the
// box shows it (0.85, not the single-precision 0.850000023841858).
TEST(Ampacity, PrintsWhatTheReadmeShows) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Compared as a whole, so a changed blank, unit or order of lines fails here even where the
  // examples above would pass.
  for (const Case& c : {
           Case{{"current", "100"},
                "section  36.1 mm²\n"
                "current  100 A\n"
                "load     18700 W\n"
                "with     aluminium, plastic insulation, plastic conduit, 2 wires, 220 V, power "
                "factor 0.85\n"},
           Case{{"section", "6", "--material", "copper", "--supply", "380"},
                "section  6 mm²\n"
                "current  44.1 A\n"
                "load     24671.1 W\n"
                "with     copper, plastic insulation, plastic conduit, 2 wires, 380 V, power "
                "factor 0.85\n"}}) {
    const Outcome o = Spawn(c.args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, c.out);
  }
  // In air the number of wires must not be named: the list goes straight from "in air" to the
  // voltage.
  const Outcome o = Spawn({"current", "100", "--pf", "0.9", "--laying", "air"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("\nwith     aluminium, plastic insulation, in air, 220 V, power factor 0.9\n"),
            std::string::npos)
      << o.out;
}

// A load beyond what 150 mm² carries is capped, and the output says so, as for a current.
TEST(Ampacity, ACappedLoadIsShown) {
  // The note is matched up to the line break, so nothing may follow it on the load's line.
  const Outcome o = Spawn({"load", "60000"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("load     49555 W   (from 60000: the most that 150 mm² carries)\n"),
            std::string::npos)
      << o.out;
  // A load within what 150 mm² carries is not called capped.
  EXPECT_EQ(Spawn({"load", "1000"}).out.find("from"), std::string::npos);
}

TEST(Ampacity, TableListsEverySectionOfTheList) {
  const Outcome text = Spawn({"table"});
  ASSERT_EQ(text.status, 0) << text.err;
  const auto lines = Lines(text.out);
  // Two lines come before the rows, the selections and the headings; 19 is the length of the
  // section list.
  ASSERT_EQ(lines.size(), 2u + 19u) << text.out;
  EXPECT_EQ(lines[2].substr(0, 2), "1 ");
  EXPECT_EQ(Value(text.out, "2.5"), "18");
  EXPECT_EQ(Value(text.out, "150"), "265");

  const Outcome csv = Spawn({"table", "--material", "copper", "--csv"});
  ASSERT_EQ(csv.status, 0);
  const auto rows = Lines(csv.out);
  // CSV has a single heading line before the 19 rows, so rows[1] is the first section and rows[19]
  // the last.
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(rows[0], "section_mm2,current_a,load_w");
  EXPECT_EQ(rows[1], "1,12.9,2412.3");
  EXPECT_EQ(rows[4], "2.5,24,4488");
  EXPECT_EQ(rows[19], "150,344.5,64421.5");

  // Gives one option as two words and one with "=", so both spellings are tried in one call. The
  // header has a wires entry even in air, unlike the selections line, and the sections are numbers
  // without quotes.
  const Outcome json = Spawn({"table", "--json", "--laying", "air", "--supply=380"});
  ASSERT_EQ(json.status, 0);
  EXPECT_EQ(json.out.rfind("{\"material\":\"aluminium\",\"insulation\":\"plastic\","
                           "\"laying\":\"air\",\"wires\":2,\"supply\":380,\"power_factor\":0.85,"
                           "\"rows\":[{\"section\":1,",
                           0),
            0u)
      << json.out;
  EXPECT_NE(json.out.find("{\"section\":25,\"current\":114.8,"), std::string::npos);
  // Closes the last row, the list and the object, and ends the output with one line break.
  EXPECT_EQ(json.out.substr(json.out.size() - 4), "}]}\n");

  // The power factor as a number, whatever stray text its box holds.
  const Outcome pf = Spawn({"table", "--json", "--pf", "0.9 x"});
  ASSERT_EQ(pf.status, 0);
  EXPECT_NE(pf.out.find(",\"power_factor\":0.9,"), std::string::npos) << pf.out;
}

// Every choice of the option groups is named as chosen, in the person-readable output of a
// conversion and of the table and in the JSON table's header.
TEST(Ampacity, NamesEveryChoiceAsChosen) {
  struct Case {
    std::vector<std::string> options;
    std::string with;  // the selections, as the "with" line and the table's first line give them
    std::string json;  // the JSON table's header up to its rows
  };
  // Each case mixes the groups differently, and options left out must show their defaults: the
  // third names neither wires nor supply and expects 2 and 220.
  const Case cases[] = {
      {{"--insulation", "rubber", "--laying", "iron", "--wires", "3"},
       "aluminium, rubber insulation, iron conduit, 3 wires, 220 V, power factor 0.85",
       "{\"material\":\"aluminium\",\"insulation\":\"rubber\",\"laying\":\"iron\",\"wires\":3,"
       "\"supply\":220,\"power_factor\":0.85,"},
      {{"--material", "copper", "--wires", "4", "--supply", "380", "--pf", "0.9"},
       "copper, plastic insulation, plastic conduit, 4 wires, 380 V, power factor 0.9",
       "{\"material\":\"copper\",\"insulation\":\"plastic\",\"laying\":\"plastic\",\"wires\":4,"
       "\"supply\":380,\"power_factor\":0.9,"},
      {{"--laying", "iron", "--insulation", "rubber", "--material", "copper"},
       "copper, rubber insulation, iron conduit, 2 wires, 220 V, power factor 0.85",
       "{\"material\":\"copper\",\"insulation\":\"rubber\",\"laying\":\"iron\",\"wires\":2,"
       "\"supply\":220,\"power_factor\":0.85,"},
  };
  for (const Case& c : cases) {
    // Adds the expected selections to any failure below, which tells the cases of the loop apart.
    SCOPED_TRACE(c.with);
    std::vector<std::string> args{"section", "10"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome convert = Spawn(args);
    ASSERT_EQ(convert.status, 0) << convert.err;
    const auto lines = Lines(convert.out);
    ASSERT_EQ(lines.size(), 4u) << convert.out;
    EXPECT_EQ(lines[3], "with     " + c.with);

    // Starts the arguments afresh, so that the same options now follow the table command.
    args = {"table"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome text = Spawn(args);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(Lines(text.out).at(0), "# " + c.with);

    // The same call with --json behind the options: a format may stand anywhere after the verb.
    args.push_back("--json");
    const Outcome json = Spawn(args);
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.substr(0, c.json.size()), c.json) << json.out;
  }
}

// The text table is for reading: every row's current and load start in the column of their
// heading (counted in characters; "mm²" is one character more in bytes).
TEST(Ampacity, TableColumnsStandUnderTheirHeadings) {
  // Gives the column in characters by skipping UTF-8 continuation bytes, those of the form
  // 10xxxxxx. In the heading line "current" starts at byte 16 but in column 15, because "²" takes
  // two bytes.
  const auto columnOf = [](const std::string& line, const std::string& word) {
    const std::size_t at = line.find(word);
    if (at == std::string::npos) return std::size_t(-1);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++chars;
    return chars;
  };
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"table"}, {"table", "--material", "copper", "--supply", "380"}}) {
    const Outcome o = Spawn(args);
    ASSERT_EQ(o.status, 0) << o.err;
    const auto lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 21u) << o.out;
    const std::size_t current = columnOf(lines[1], "current"), load = columnOf(lines[1], "load");
    ASSERT_EQ(lines[1].rfind("section", 0), 0u) << lines[1];
    // Starts at 2 to pass over the selections and the headings.
    for (std::size_t i = 2; i < lines.size(); ++i) {
      const std::string& row = lines[i];  // the rows are ASCII: bytes are characters
      // Guards the indexing below: a row must reach past the column where its load starts.
      ASSERT_GT(row.size(), load) << row;
      for (const std::size_t column : {current, load}) {
        // A blank just before the column and none in it: the value starts exactly there, shifted
        // neither left nor right.
        EXPECT_EQ(row[column - 1], ' ') << row;
        EXPECT_NE(row[column], ' ') << "nothing starts at column " << column << ": " << row;
      }
    }
  }
}

// A call that must be refused before anything is converted.
struct BadCall {
  std::vector<std::string> args;
  const char* named;  // what the error line must name
};

class BadCalls : public testing::TestWithParam<BadCall> {};

// A script has to be able to rely on this form: nothing on standard output, a single line on the
// error stream, and status 2, which differs from the 1 of a section that is too large.
TEST_P(BadCalls, GiveOneLineNamingTheFaultAndStatus2) {
  const BadCall& b = GetParam();
  const Outcome o = Spawn(b.args);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  ASSERT_EQ(Lines(o.err).size(), 1u) << o.err;
  EXPECT_NE(o.err.find(b.named), std::string::npos) << o.err;
}

// Covers the places where a call can fail: no command or an unknown one, no text for the box, an
// unknown option, a missing or wrong value, a format that does not fit, and a stray word. Where
// the message repeats the user's word in quotes, the quotes are part of what is looked for.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadCalls,
    testing::Values(BadCall{{}, "missing command"}, BadCall{{"frob"}, "'frob'"},
                    BadCall{{"section"}, "TEXT"}, BadCall{{"section", "1", "--bogus"}, "--bogus"},
                    BadCall{{"section", "1", "--wires", "5"}, "'5' for --wires"},
                    BadCall{{"section", "1", "--material"}, "--material"},
                    BadCall{{"table", "--laying=water"}, "'water' for --laying"},
                    BadCall{{"table", "--csv", "--json"}, "--csv and --json"},
                    BadCall{{"section", "1", "--csv"}, "--csv"},
                    BadCall{{"section", "1", "2"}, "'2'"},
                    BadCall{{"--session", "--wires", "3"}, "--wires"}));

TEST(Ampacity, Help) {
  const Outcome o = Spawn({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("ampacity section|current|load TEXT"), std::string::npos);
  EXPECT_NE(o.out.find("--session"), std::string::npos);
  // -h is the same, and --help among a command's options shows the help instead of running it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, {"section", "10", "--help"}, {"table", "--csv", "--help"},
        {"current", "100", "--wires", "3", "--help"}}) {
    // The output must equal that of --help byte for byte, so no result may be printed before or
    // after it.
    const Outcome asked = Spawn(args);
    EXPECT_EQ(asked.status, 0) << args.front() << " " << asked.err;
    EXPECT_EQ(asked.out, o.out) << args.front();
    EXPECT_EQ(asked.err, "") << args.front();
  }
}

// --- Sessions --------------------------------------------------------------------------------

std::string Boxes(const char* section, const char* current, const char* load) {
  // The line a session prints when no message came up. The temperature is fixed at 25 because none
  // of the session's actions types into that box.
  return std::string("Combo1=") + section + "\tTextA=" + current + "\tTextW=" + load +
         "\tTextTM=25";
}

// The output lists every expected line in order; option clicks print nothing, so it can be shorter
// than the input.
struct Session {
  const char* name;
  std::string input;
  std::vector<std::string> output;
};

// Shows the short name in failure messages instead of the whole input.
void PrintTo(const Session& s, std::ostream* os) { *os << s.name; }

class Sessions : public testing::TestWithParam<Session> {};

// The error stream has to stay empty and the status 0 even in the session with a section that is
// too large, as that message goes to standard output.
TEST_P(Sessions, ReplayWhatTheWindowDoes) {
  const Session& s = GetParam();
  const Outcome o = Spawn({"--session"}, s.input);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(Lines(o.out), s.output);
}

// Three sessions need a closer look. After "laying air", a click on 3 wires does not carry over to
// the conduit: 25 mm² first gives 82 and only after a second click 73.8. Typing 2.5 into the
// section box, which already holds it, converts nothing and leaves the other boxes empty, while
// picking 2.5 does convert. For the same reason "section 2.5" after the change to copper, rubber
// and 380 V still shows 18 and 3366, until the pick brings 22.6 and 12643.3.
INSTANTIATE_TEST_SUITE_P(
    Window, Sessions,
    testing::Values(
        // The section conversion blocks the current and load boxes' own conversions; clicking
        // into the current box unblocks it, and its conversion blocks the section box's.
        Session{"flags",
                "section 25\ncurrent 100\nload 1000\nsection 10\n",
                {Boxes("25", "82", "15334"), Boxes("36.1", "100", "18700"),
                 Boxes("0.7", "5.3", "1000"), Boxes("10", "48", "8976")}},
        Session{"in_air_then_3_wires",
                "laying air\nwires 3\nsection 25\nlaying plastic\npick 25\nwires 3\npick 25\n",
                {Boxes("25", "114.8", "21467.6"), Boxes("25", "82", "15334"),
                 Boxes("25", "73.8", "13800.6")}},
        Session{"power_factor_1_5_becomes_1",
                "pf 1.5\nsection 10\npf 0.3\npf abc\npf 0.9\n",
                {"Text1=1", Boxes("10", "48", "10560"), "Text1=0.5", "Text1=0.5", "Text1=0.9"}},
        Session{"too_large",
                "section 10\nsection 200\n",
                {Boxes("10", "48", "8976"), "MsgBox=不能选择太大电线\t" + Boxes("200", "48", "8976")}},
        Session{"pick_converts_even_the_same_text",
                "section 2.5\npick 2.5\npick 150\n",
                {Boxes("2.5", "", ""), Boxes("2.5", "18", "3366"), Boxes("150", "265", "49555")}},
        Session{"caps_rewrite_the_box_being_edited",
                "current 300\nload 60000\nmaterial copper\ncurrent 400\n",
                {Boxes("150", "265", "49555"), Boxes("150", "265", "49555"),
                 Boxes("150", "344.5", "64421.5")}},
        Session{"texts_as_typed",
                "# a comment\n\n   \ncurrent 1 00\r\ncurrent\nload  abc\n",
                {Boxes("36.1", "1 00", "18700"), Boxes("0", "", "0"), Boxes("0", "0", " abc")}},
        Session{"options_only_change_later_results",
                "pick 2.5\nmaterial copper\ninsulation rubber\nsupply 380\nsection 2.5\n"
                "pick 2.5\n",
                {Boxes("2.5", "18", "3366"), Boxes("2.5", "18", "3366"),
                 Boxes("2.5", "22.6", "12643.3")}},
        // An option's value may have blanks around it, as a hand-written session line may.
        Session{"option_values_with_blanks_around",
                "laying  air \nwires 3\t\nsection 25\n",
                {Boxes("25", "114.8", "21467.6")}}));

// Four bad lines stand between two good ones. Both good ones must be answered, and the status must
// be 2 although the last line was fine.
TEST(AmpacitySession, BadLinesAreReportedAndTheSessionGoesOn) {
  const Outcome o = Spawn({"--session"},
                        "section 10\nwires 5\nfrobnicate now\npick 7\nlaying\nsection 16\n");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(Lines(o.out),
            (std::vector<std::string>{Boxes("10", "48", "8976"), Boxes("16", "65.2", "12192.4")}));
  const auto err = Lines(o.err);
  ASSERT_EQ(err.size(), 4u) << o.err;
  EXPECT_NE(err[0].find("line 2"), std::string::npos);
  EXPECT_NE(err[0].find("wires '5'"), std::string::npos);
  EXPECT_NE(err[1].find("line 3: unknown action 'frobnicate'"), std::string::npos);
  EXPECT_NE(err[2].find("line 4: pick '7'"), std::string::npos);
  EXPECT_NE(err[3].find("line 5: laying"), std::string::npos);
}

// A line of 1048576 nines is more than a pipe usually holds, so Spawn has to send it in pieces
// while it watches the output. The number itself is far beyond any floating-point range and must
// end at the cap like every other current that is too large.
TEST(AmpacitySession, AMegabyteLine) {
  const Outcome o = Spawn({"--session"}, "current " + std::string(1 << 20, '9') + "\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(Lines(o.out), std::vector<std::string>{Boxes("150", "265", "49555")});
}

// Spawn closes the input at once when it is empty, so the session sees its end on the first read
// and finishes with status 0.
TEST(AmpacitySession, EmptyInputPrintsNothing) {
  const Outcome o = Spawn({"--session"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
}

}  // namespace
