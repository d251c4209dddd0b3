// The report parser against reports that the built kovrast printed for files
// of the project's writer: every field comes back as written, and a report
// that kovrast would not have printed, or that tells of a failed run, is
// refused at the right line; and what a report tells of its run however the
// run ended, from kovrast's own output of runs that failed.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <tuple>

#include <sys/stat.h>

#include "dcc_geometry.h"
#include "report_parser.h"
#include "unpacked_folders.h"

namespace {

using namespace pack_test;

// Two directions of the tests' animation, the second with wider width codes
// than its values need and no equal_cell stream, and a third whose frames have
// no pixels.
dcc_enc_file varied_file() {
  dcc_enc_file file = small_animation(2, 3);
  // 0x75 is the 117 that the carriage return case below expects in its message.
  file.facts.file_signature = 0x75;
  file.facts.version = 5;
  for (uint8_t &code : file.directions[1].width_codes) code = 11;
  file.directions[1].compression_flag = 1;
  dcc_enc_direction empty;
  empty.compression_flag = 0;
  for (int f = 0; f < 3; ++f) {
    dcc_enc_frame frame;
    // The offsets and the byte count are set although there are no pixels, so that a parser that
    // drops such a frame's fields is noticed.
    frame.xoffset = 4;
    frame.yoffset = -2;
    frame.coded_bytes = 9;
    empty.frames.push_back(frame);
  }
  file.directions.push_back(empty);
  return file;
}

// What the tests compare: the animation as it was described, the encoder's figures for it and the
// report that kovrast printed. The folder has to outlive the tests, since some put further files
// in it.
struct unpacked {
  temp_dir dir;
  dcc_enc_file file = varied_file();
  std::vector<dcc_enc_direction_stats> stats;
  std::string report;
};

// One unpacking for all the tests of this file, its folder removed at exit.
const unpacked &varied() {
  static unpacked u;
  // The second static is initialised after u, which its lambda fills, and only on the first call.
  // Later calls return the same object without encoding or unpacking again.
  static const bool made = [] {
    std::vector<uint8_t> bytes;
    // Encoded only for the stats, the width codes and boxes that the report is checked against;
    // the bytes are dropped.
    dcc_encode_with_stats(u.file, &bytes, &u.stats, nullptr);
    EXPECT_EQ(unpack(u.file, u.dir.path, "varied"), "");
    u.report = read_text(u.dir.path / "varied" / "report.txt");
    return true;
  }();
  (void)made;
  // The tests get a const reference, so none of them can change the report that the others start
  // from.
  return u;
}

TEST(ReportParser, GivesBackWhatTheWriterWrote) {
  const unpacked &u = varied();
  dcc_report r;
  report_problem problem;
  ASSERT_TRUE(parse_report(u.report, &r, &problem)) << problem.line << ": " << problem.what;
  const dcc_file_facts &file = r.facts.facts;
  EXPECT_EQ(file.file_signature, 0x75);
  EXPECT_EQ(file.version, 5);
  EXPECT_EQ(file.directions, 3);
  EXPECT_EQ(file.tag, u.file.facts.tag);
  EXPECT_EQ(file.final_dc6_size, u.file.facts.final_dc6_size);
  EXPECT_EQ(file.frames_per_dir, 3);
  ASSERT_EQ(r.facts.directions.size(), 3u);
  ASSERT_EQ(r.lines.size(), 3u);
  // The report is split here on its own, so that the line numbers given by the parser can be
  // checked against the text.
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> all;
    std::istringstream in(u.report);
    for (std::string l; std::getline(in, l);) all.push_back(l);
    return all;
  }();
  for (size_t d = 0; d < 3; ++d) {
    const pack_direction_input &rd = r.facts.directions[d];
    const dcc_enc_direction &want = u.file.directions[d];
    const dcc_enc_direction_stats &s = u.stats[d];
    SCOPED_TRACE("direction " + std::to_string(d));
    EXPECT_EQ(rd.outsize_coded, want.outsize_coded);
    EXPECT_EQ(rd.compression_flag, want.compression_flag);
    // Compared with the header that the encoder wrote, not with the codes asked for in the file's
    // description.
    for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i) EXPECT_EQ(rd.width_codes[i], s.header.width_codes[i]) << "field " << i;
    // The box is worked out again from the parsed frames, so a wrong offset, size or bottom_up in
    // any of them can show here too.
    const dcc_box_rec box = pack_direction_box(rd);
    EXPECT_EQ(std::make_tuple(box.xmin, box.ymin, box.xmax, box.ymax, box.width, box.height),
              std::make_tuple(s.box.xmin, s.box.ymin, s.box.xmax, s.box.ymax, s.box.width, s.box.height));
    // The parser's line numbers start at 1 and the vector at 0. With at(), a number of 0 or one
    // past the end throws instead of reading outside the vector.
    EXPECT_EQ(lines.at(static_cast<size_t>(r.lines[d].direction - 1)), "direction  " + std::to_string(d));
    // Both lists are checked before the loop below indexes them by frame.
    ASSERT_EQ(rd.frames.size(), 3u);
    ASSERT_EQ(r.lines[d].frames.size(), 3u);
    for (size_t f = 0; f < 3; ++f) {
      const dcc_enc_frame &fr = rd.frames[f];
      const dcc_enc_frame &wf = want.frames[f];
      SCOPED_TRACE("frame " + std::to_string(f));
      EXPECT_EQ(fr.variable0, wf.variable0);
      EXPECT_EQ(fr.width, wf.width);
      EXPECT_EQ(fr.height, wf.height);
      EXPECT_EQ(fr.xoffset, wf.xoffset);
      EXPECT_EQ(fr.yoffset, wf.yoffset);
      EXPECT_EQ(fr.coded_bytes, wf.coded_bytes);
      EXPECT_EQ(fr.bottom_up, wf.bottom_up);
      EXPECT_EQ(fr.optional, wf.optional);
      EXPECT_EQ(fr.optional_bytes, wf.optional_bytes);
      // The report describes frames without their pixels, so the parser has to leave these empty.
      EXPECT_TRUE(fr.pixels.empty());
      EXPECT_EQ(lines.at(static_cast<size_t>(r.lines[d].frames[f] - 1)), "   frame   " + std::to_string(f));
    }
  }
}

// Line ends are dropped and blank lines kept, so element i is line i + 1 of the report.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Undoes lines_of() for a text that ends with a line end. One that doesn't gains it here.
std::string joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &l : lines) text += l + "\n";
  return text;
}

// 1-based number of the n-th line (from 0) that starts with `prefix`.
int line_of(const std::vector<std::string> &lines, const std::string &prefix, int n = 0) {
  // n goes down only on a line that matches, as the && skips n-- on the others. With n = 1 the
  // first match turns it to 0 and the second is returned.
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].compare(0, prefix.size(), prefix) == 0 && n-- == 0) return static_cast<int>(i) + 1;
  // The callers subtract 1 from the result and use it as an index, so they may only look for lines
  // that the good report holds.
  return -1;
}

// One way to spoil the good report. The change edits the lines in place and works out the expected
// line number itself, so no case depends on the report's exact length.
struct refusal {
  const char *name;
  // Changes the lines of a good report; returns the line the refusal names.
  std::function<int(std::vector<std::string> &)> change;
  const char *what;  // part of the message
};

TEST(ReportParser, RefusesWhatKovrastWouldNotPrint) {
  const refusal cases[] = {
      {"kovrast's lines of a failed decoding first",
       [](std::vector<std::string> &l) {
         // The message is expected to join the two lines with a space. The empty third line closes
         // the error text before the report proper.
         l.insert(l.begin(), {"Fatal error while decoding anim.dcc :", "dcc_make_frames() : the cell is lost", ""});
         return 1;
       },
       "failed run: Fatal error while decoding anim.dcc : dcc_make_frames() : the cell is lost"},
      {"an error text after dcc_error[]",
       [](std::vector<std::string> &l) {
         l.push_back("dcc_fill_pixel_buffer() : too many entries");
         // The number is taken after the push, so it is that of the added line.
         return static_cast<int>(l.size());
       },
       "the run failed: dcc_fill_pixel_buffer() : too many entries"},
      {"a number padded otherwise",
       [](std::vector<std::string> &l) {
         const int n = line_of(l, "   compression_flag");
         // The value is valid and only the spaces before it differ: the parser holds to the exact
         // layout, not just to label and number.
         l[static_cast<size_t>(n - 1)] = "   compression_flag    =  3";
         return n;
       },
       "this line does not parse: \"   compression_flag    =  3\""},
      {"a label misspelt",
       [](std::vector<std::string> &l) {
         // Match 4, counted from 0, is the fifth frame's line: frame 1 of direction 1.
         const int n = line_of(l, "      bottom_up", 4);
         l[static_cast<size_t>(n - 1)] = "      bottom_upp     = 0";
         return n;
       },
       "kovrast prints \"      bottom_up      = <number>\" here"},
      {"the report cut short",
       [](std::vector<std::string> &l) {
         const int n = line_of(l, "   frame   2");
         // Keeps the lines up to and including "frame   2", so the refusal names the line after
         // the last one, where the next field was due.
         l.resize(static_cast<size_t>(n));
         return n + 1;
       },
       "the report ends here"},
      {"a frame box that its header does not give",
       [](std::vector<std::string> &l) {
         const int n = line_of(l, "      box            =", 1);
         std::string &s = l[static_cast<size_t>(n - 1)];
         // Replaces what stands between the bracket and the first comma, the box's first number.
         // The line still parses, but it no longer agrees with the offset and size printed for the
         // frame.
         s.replace(s.find('(') + 1, s.find(',') - s.find('(') - 1, "99");
         return n;
       },
       "the frame's header gives the box"},
      {"the optional bytes left out",
       [](std::vector<std::string> &l) {
         const int n = line_of(l, "      optional datas");
         // The next line moves up into the removed one's place, so the refusal carries the same
         // number n.
         l.erase(l.begin() + (n - 1));
         return n;
       },
       "kovrast prints \"      optional datas = <number> <number> ...\" here"},
      {"a field line where its width code is 0",
       [](std::vector<std::string> &l) {
         const int n = line_of(l, "   variable0_bits", 1);
         // Only the width line of direction 1 is changed. The refusal comes later, at the first
         // frame that still prints the field: match 3, after the three frames of direction 0.
         l[static_cast<size_t>(n - 1)] = "   variable0_bits      =  0  ( 0 bits)";
         return line_of(l, "      variable0", 3);
       },
       "this line does not parse: \"      variable0      = 0\""},
      {"kovrast's usage line",
       [](std::vector<std::string> &l) {
         l = {"syntaxe : kovrast <file.dcc>"};
         return 1;
       },
       "kovrast prints \"file_signature = <number>\" here"},
      // Counts over a file's capacity are refused at their line, not after
      // what follows them (here lines that do not parse) is read.
      {"more directions than a file holds",
       [](std::vector<std::string> &l) {
         l[2] = "directions     = 255";
         l.insert(l.begin() + 9, 1000, "no report line");
         return 3;
       },
       "255 directions, a DCC file holds at most 32"},
      {"more frames than a direction holds",
       [](std::vector<std::string> &l) {
         l[3] = "frames_per_dir = 100000";
         l.insert(l.begin() + 9, 1000, "no report line");
         return 4;
       },
       "100000 frames per direction, a DCC file holds at most 256"},
      {"lines ending in carriage returns",
       [](std::vector<std::string> &l) {
         // The message shows the carriage return as "?", so the control character itself doesn't
         // reach the reader.
         for (std::string &s : l) s += "\r";
         return 1;
       },
       "this line does not parse: \"file_signature = 117?\""},
  };
  const std::vector<std::string> good = lines_of(varied().report);
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on a fresh copy, so changes don't add up.
    std::vector<std::string> lines = good;
    const int line = c.change(lines);
    dcc_report r;
    report_problem problem;
    ASSERT_FALSE(parse_report(joined(lines), &r, &problem));
    EXPECT_EQ(problem.line, line);
    EXPECT_NE(problem.what.find(c.what), std::string::npos) << problem.what;
  }
}

// The text after the report's "dcc_error[] :" line: the error text as kovrast printed it.
std::string error_section(const std::string &report) {
  // The label has to fill a whole line, hence the line end in front, and the last one counts. The
  // result is empty both when the label is missing and when nothing follows it.
  const std::string label = "\ndcc_error[] :\n";
  const size_t at = report.rfind(label);
  return at == std::string::npos ? "" : report.substr(at + label.size());
}

std::string without_line_ends(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The good report with another error section.
std::string with_error_section(const std::string &section) {
  const std::string &good = varied().report;
  // Cuts off as many characters as the old section has, which keeps the label line itself.
  return good.substr(0, good.size() - error_section(good).size()) + section;
}

TEST(ReportOutcome, TellsTheRunOfEveryKindOfReport) {
  const unpacked &u = varied();
  // Runs of kovrast that failed: a file cut in its directions, one cut in
  // its header, one that is not there.
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(dcc_encode(u.file, &bytes, nullptr));
  const fs::path cut = u.dir.path / "cut.dcc", short_file = u.dir.path / "short.dcc", missing = u.dir.path / "none.dcc";
  // Half the file keeps the file header and breaks off within the directions.
  write_file(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)));
  // Five bytes end inside the file header, yet the case below still expects the printed report to
  // give 3 directions and 3 frames.
  write_file(short_file, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5));
  // Each output folder is named after the file's stem: cut, short and none, beside the good run's
  // "varied".
  for (const fs::path &f : {cut, short_file, missing}) EXPECT_NE(decode(f, u.dir.path / f.stem()), "") << f;
  const std::string cut_report = read_text(u.dir.path / "cut" / "report.txt");
  const std::string short_report = read_text(u.dir.path / "short" / "report.txt");
  const std::string missing_report = read_text(u.dir.path / "none" / "report.txt");
  const std::string cut_error = without_line_ends(error_section(cut_report));
  ASSERT_NE(cut_error, "");
  // "Fatal error while " is 18 characters long. The cases below need a report that opens with the
  // failure as well as ending with it.
  ASSERT_EQ(cut_report.compare(0, 18, "Fatal error while "), 0);

  // A decoding failure of a path that holds line ends and " :", as kovrast
  // prints it: the error text, a line end, the report ending with it again.
  const std::string odd = "/in/a :\nb\n.dcc", decoding = "Fatal error while decoding " + odd + " :\n";
  const std::string failed = "first cause\nsecond\n";
  struct outcome_case {
    const char *name;
    // input is the path of the decoded file, or empty if unknown. It matters for a path that holds
    // line ends or " :", where the text alone doesn't show where the path stops.
    std::string text, input;
    // Expected without its last line ends. If the run failed without messages, it is the opening
    // fatal line itself.
    std::string error_text;
    // header: the file's own fields could be read. whole: everything could, and the error texts at
    // both ends agree. A failed run can still be whole, and a converted one cut short is not.
    bool header, whole;
  };
  // Where the report's lines are those of a whole file, the header is the
  // varied file's.
  const outcome_case cases[] = {
      {"converted", u.report, "", "", true, true},
      {"an error text after dcc_error[]", with_error_section("cause\ncontext\n"), "", "cause\ncontext", true, true},
      // What the decoding left undone does not read as a report of a file.
      {"kovrast's decoding failure", cut_report, fs::absolute(cut).string(), cut_error, true, false},
      {"the same, its path unknown", cut_report, "", cut_error, true, false},
      {"a decoding failure in the header", short_report, "", without_line_ends(error_section(short_report)), true,
       false},
      {"kovrast's loading failure", missing_report, fs::absolute(missing).string(),
       "dcc_disk_load() : can't open " + fs::absolute(missing).string(), false, false},
      {"the path holds line ends", decoding + failed + "\n" + with_error_section(failed), odd, "first cause\nsecond",
       true, true},
      {"a failure without messages", decoding + "\n" + u.report, odd, "Fatal error while decoding " + odd + " :", true,
       true},
      {"the error text at the end is another", decoding + failed + "\n" + with_error_section("other\n"), odd,
       "first cause\nsecond", true, false},
      {"a failed run's report cut short", cut_report.substr(0, cut_report.size() / 2), "", cut_error, true, false},
      {"a converted run's report cut short", u.report.substr(0, u.report.size() / 2), "", "", true, false},
      {"cut in the file header", u.report.substr(0, u.report.find("tag ")), "", "", false, false},
      {"another fatal error", "Fatal error while starting the graphics library : no memory\n", "",
       "Fatal error while starting the graphics library : no memory", false, false},
      {"not kovrast's", "garbage\ndcc_error[] :\nno run\n", "", "", false, false},
      {"a NUL byte", with_error_section(std::string("a\0b\n", 4)), "", "", false, false},
  };
  for (const outcome_case &c : cases) {
    SCOPED_TRACE(c.name);
    report_outcome o;
    // This call has no result to test: a text that isn't kovrast's also ends in an outcome, with
    // both flags false.
    parse_report_outcome(c.text, c.input, &o);
    EXPECT_EQ(o.error_text, c.error_text);
    EXPECT_EQ(o.header, c.header);
    EXPECT_EQ(o.whole, c.whole) << o.problem.line << ": " << o.problem.what;
    if (!c.whole) {
      // An outcome that isn't whole has to say why, whether the text was cut or never was a
      // report.
      EXPECT_NE(o.problem.what, "");
    }
    if (c.header) {
      // Checked for reports cut short too: the counts in the file header must survive the loss of
      // what follows.
      EXPECT_EQ(o.report.facts.facts.directions, 3);
      EXPECT_EQ(o.report.facts.facts.frames_per_dir, 3);
    }
  }
}

TEST(ReportOutcome, AWholeReportGivesItsBoxesAndKovrastPackStillRefusesAFailedRun) {
  const unpacked &u = varied();
  report_outcome o;
  parse_report_outcome(u.report, "", &o);
  ASSERT_TRUE(o.whole) << o.problem.line << ": " << o.problem.what;
  ASSERT_EQ(o.report.direction_boxes.size(), 3u);
  dcc_box_rec file_box = dcc_box_union_start();
  for (size_t d = 0; d < 3; ++d) {
    const dcc_box_rec &b = o.report.direction_boxes[d], &s = u.stats[d].box;
    EXPECT_EQ(std::make_tuple(b.xmin, b.ymin, b.xmax, b.ymax, b.width, b.height),
              std::make_tuple(s.xmin, s.ymin, s.xmax, s.ymax, s.width, s.height))
        << d;
    // A box without area, such as frames without pixels give, is left out; otherwise its offset
    // could stretch the file's box.
    if (b.width > 0 && b.height > 0) dcc_box_union_add(&file_box, b);
  }
  dcc_box_union_finish(&file_box);
  const dcc_box_rec &f = o.report.file_box;
  EXPECT_EQ(std::make_tuple(f.xmin, f.ymin, f.xmax, f.ymax, f.width, f.height),
            std::make_tuple(file_box.xmin, file_box.ymin, file_box.xmax, file_box.ymax, file_box.width,
                            file_box.height));

  // What the outcome reads whole, the reader of kovrast-pack refuses.
  const std::string failed = with_error_section("cause\n");
  // The outcome object is used again, so the call has to replace what the first report left in it.
  parse_report_outcome(failed, "", &o);
  EXPECT_TRUE(o.whole);
  dcc_report r;
  report_problem problem;
  EXPECT_FALSE(parse_report(failed, &r, &problem));
  // The message is compared whole here, so nothing may follow the error text.
  EXPECT_EQ(problem.what, "the run failed: cause");
}

TEST(ReportOutcome, AReportFileIsReadWithinItsCapAndWithoutBlocking) {
  temp_dir dir;
  write_text(dir.path / "report.txt", varied().report);
  report_outcome o;
  pack_error error;
  ASSERT_TRUE(read_report_outcome((dir.path / "report.txt").string(), "", &o, &error)) << error.text;
  EXPECT_TRUE(o.whole);
  // One byte over the cap. The file still begins with the good report, so it is the size that gets
  // it refused.
  fs::resize_file(dir.path / "report.txt", static_cast<uintmax_t>(REPORT_MAX_BYTES) + 1);  // sparse
  EXPECT_FALSE(read_report_outcome((dir.path / "report.txt").string(), "", &o, &error));
  EXPECT_NE(error.text.find("not a report"), std::string::npos) << error.text;
  // o still held the whole report of the first call; a failed read has to clear it.
  EXPECT_FALSE(o.whole);
  ASSERT_EQ(mkfifo((dir.path / "fifo").c_str(), 0600), 0);  // no writer: a reader that opened it would wait
  EXPECT_FALSE(read_report_outcome((dir.path / "fifo").string(), "", &o, &error));
  // A fifo gets the same message as a file over the cap.
  EXPECT_NE(error.text.find("not a report"), std::string::npos) << error.text;
}

}  // namespace
