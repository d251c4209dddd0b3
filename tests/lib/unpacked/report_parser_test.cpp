// The report parser against reports that the built kovrast printed for files
// of the project's writer: every field comes back as written, and a report
// that kovrast would not have printed, or that tells of a failed run, is
// refused at the right line.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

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
  file.facts.file_signature = 0x75;
  file.facts.version = 5;
  for (uint8_t &code : file.directions[1].width_codes) code = 11;
  file.directions[1].compression_flag = 1;
  dcc_enc_direction empty;
  empty.compression_flag = 0;
  for (int f = 0; f < 3; ++f) {
    dcc_enc_frame frame;
    frame.xoffset = 4;
    frame.yoffset = -2;
    frame.coded_bytes = 9;
    empty.frames.push_back(frame);
  }
  file.directions.push_back(empty);
  return file;
}

struct unpacked {
  temp_dir dir;
  dcc_enc_file file = varied_file();
  std::vector<dcc_enc_direction_stats> stats;
  std::string report;
};

// One unpacking for all the tests of this file, its folder removed at exit.
const unpacked &varied() {
  static unpacked u;
  static const bool made = [] {
    std::vector<uint8_t> bytes;
    dcc_encode_with_stats(u.file, &bytes, &u.stats, nullptr);
    EXPECT_EQ(unpack(u.file, u.dir.path, "varied"), "");
    u.report = read_text(u.dir.path / "varied" / "report.txt");
    return true;
  }();
  (void)made;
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
    for (int i = 0; i < DCC_NB_FRAME_FIELDS; ++i) EXPECT_EQ(rd.width_codes[i], s.header.width_codes[i]) << "field " << i;
    const dcc_box_rec box = pack_direction_box(rd);
    EXPECT_EQ(std::make_tuple(box.xmin, box.ymin, box.xmax, box.ymax, box.width, box.height),
              std::make_tuple(s.box.xmin, s.box.ymin, s.box.xmax, s.box.ymax, s.box.width, s.box.height));
    EXPECT_EQ(lines.at(static_cast<size_t>(r.lines[d].direction - 1)), "direction  " + std::to_string(d));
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
      EXPECT_TRUE(fr.pixels.empty());
      EXPECT_EQ(lines.at(static_cast<size_t>(r.lines[d].frames[f] - 1)), "   frame   " + std::to_string(f));
    }
  }
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &l : lines) text += l + "\n";
  return text;
}

// 1-based number of the n-th line (from 0) that starts with `prefix`.
int line_of(const std::vector<std::string> &lines, const std::string &prefix, int n = 0) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].compare(0, prefix.size(), prefix) == 0 && n-- == 0) return static_cast<int>(i) + 1;
  return -1;
}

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
         l.insert(l.begin(), {"Fatal error while decoding anim.dcc :", "dcc_make_frames() : the cell is lost", ""});
         return 1;
       },
       "failed run: Fatal error while decoding anim.dcc : dcc_make_frames() : the cell is lost"},
      {"an error text after dcc_error[]",
       [](std::vector<std::string> &l) {
         l.push_back("dcc_fill_pixel_buffer() : too many entries");
         return static_cast<int>(l.size());
       },
       "the run failed: dcc_fill_pixel_buffer() : too many entries"},
      {"a number padded otherwise",
       [](std::vector<std::string> &l) {
         const int n = line_of(l, "   compression_flag");
         l[static_cast<size_t>(n - 1)] = "   compression_flag    =  3";
         return n;
       },
       "this line does not parse: \"   compression_flag    =  3\""},
      {"a label misspelt",
       [](std::vector<std::string> &l) {
         const int n = line_of(l, "      bottom_up", 4);
         l[static_cast<size_t>(n - 1)] = "      bottom_upp     = 0";
         return n;
       },
       "kovrast prints \"      bottom_up      = <number>\" here"},
      {"the report cut short",
       [](std::vector<std::string> &l) {
         const int n = line_of(l, "   frame   2");
         l.resize(static_cast<size_t>(n));
         return n + 1;
       },
       "the report ends here"},
      {"a frame box that its header does not give",
       [](std::vector<std::string> &l) {
         const int n = line_of(l, "      box            =", 1);
         std::string &s = l[static_cast<size_t>(n - 1)];
         s.replace(s.find('(') + 1, s.find(',') - s.find('(') - 1, "99");
         return n;
       },
       "the frame's header gives the box"},
      {"the optional bytes left out",
       [](std::vector<std::string> &l) {
         const int n = line_of(l, "      optional datas");
         l.erase(l.begin() + (n - 1));
         return n;
       },
       "kovrast prints \"      optional datas = <number> <number> ...\" here"},
      {"a field line where its width code is 0",
       [](std::vector<std::string> &l) {
         const int n = line_of(l, "   variable0_bits", 1);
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
         for (std::string &s : l) s += "\r";
         return 1;
       },
       "this line does not parse: \"file_signature = 117?\""},
  };
  const std::vector<std::string> good = lines_of(varied().report);
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = good;
    const int line = c.change(lines);
    dcc_report r;
    report_problem problem;
    ASSERT_FALSE(parse_report(joined(lines), &r, &problem));
    EXPECT_EQ(problem.line, line);
    EXPECT_NE(problem.what.find(c.what), std::string::npos) << problem.what;
  }
}

}  // namespace
