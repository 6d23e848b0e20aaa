// Lookups of key DRVNAME in section Install, each over the exact bytes of a
// profile file, with what the lookup copies out. The POSIX reader's unit
// test runs them, and so can a comparison against the Windows function.
//
// Every case passes kProfileDefault as the default, a text no file below
// yields, so that "found, but empty" and "not found" stay apart.
#ifndef QPI_PROFILE_CASES_H
#define QPI_PROFILE_CASES_H

#include <ostream>
#include <string>

namespace qpitest {

using namespace std::string_literals; // "...\0..."s keeps its NUL bytes

inline constexpr const char kProfileDefault[] = "(default)";

struct ProfileCase {
    const char *name;     // a test name: letters, digits and '_'
    std::string bytes;    // the whole file
    std::string expected; // the copied text; its length is the count
    unsigned long size = 64;
    // Wine copies one byte less when a quoted value's inner length is
    // exactly size - 1.
    bool wine_off_by_one = false;
    // The file starts with a UTF-8 mark and the value holds bytes outside
    // ASCII: Windows converts them to cp1252, so it copies other bytes.
    bool bom_utf8_conversion = false;
};

// Test names print the case's name, not its raw bytes.
inline void PrintTo(const ProfileCase &c, std::ostream *os)
{
    *os << c.name;
}

inline std::string ProfileRepeat(char c, size_t n)
{
    return std::string(n, c);
}

inline const std::string kInstall = "[Install]\n";
inline const std::string kBom = "\xEF\xBB\xBF";
inline const std::string kDflt = kProfileDefault;

// Adjacent literals keep a hex escape from eating the letters after it:
// "\x1a" "Acme", not "\x1aAcme". The table is laid out by hand so that
// such pairs stay on one line.
// clang-format off
inline const ProfileCase kProfileCases[] = {
    // ---- Basics
    {"plain", kInstall + "DRVNAME=Acme\n", "Acme"},
    {"last_line_without_line_end", kInstall + "DRVNAME=Acme", "Acme"},
    {"key_any_case", kInstall + "drvName=Acme\n", "Acme"},
    {"section_lower_case", "[install]\nDRVNAME=Acme\n", "Acme"},
    {"section_upper_case", "[INSTALL]\nDRVNAME=Acme\n", "Acme"},
    {"longer_key", kInstall + "DRVNAME2=Acme\n", kDflt},
    {"shorter_key", kInstall + "DRVNAM=Acme\n", kDflt},
    {"shorter_key_then_blank", kInstall + "DRVNAM =Acme\n", kDflt},
    {"key_with_blank_inside", kInstall + "DRV NAME=Acme\n", kDflt},
    {"key_after_other_keys", kInstall + "A=1\nOTHER=x\nDRVNAME=Acme\n",
     "Acme"},
    {"section_after_other_section",
     "[Other]\nDRVNAME=Wrong\n[Install]\nDRVNAME=Acme\n", "Acme"},
    {"key_in_next_section", kInstall + "A=1\n[Next]\nDRVNAME=Acme\n", kDflt},
    {"empty_file", "", kDflt},
    {"no_header", "DRVNAME=Acme\n", kDflt},
    {"key_before_first_header", "DRVNAME=Wrong\n[Install]\nA=1\n", kDflt},
    {"key_before_and_in_section",
     "DRVNAME=Wrong\n[Install]\nDRVNAME=Acme\n", "Acme"},
    {"split_at_first_equals", kInstall + "DRVNAME=a=b\n", "a=b"},
    {"blank_around_equals", kInstall + " \t DRVNAME \t = \t Acme \t \n",
     "Acme"},

    // ---- Blanks: space, TAB, VT, FF and Ctrl-Z, nothing else
    {"all_blanks_trimmed",
     kInstall + " \t\v\f\x1a" "DRVNAME \t\v\f\x1a= \t\v\f\x1a"
                "Acme \t\v\f\x1a\n",
     "Acme"},
    {"blanks_inside_value_kept",
     kInstall + "DRVNAME=Acme \t\v\f\x1a Laser\n",
     "Acme \t\v\f\x1a Laser"},
    {"byte_01_not_trimmed", kInstall + "DRVNAME=\x01" "Acme\x01\n",
     "\x01" "Acme\x01"},
    {"byte_1f_not_trimmed", kInstall + "DRVNAME=\x1f" "Acme\x1f\n",
     "\x1f" "Acme\x1f"},
    {"nbsp_not_trimmed", kInstall + "DRVNAME=\xa0" "Acme\xa0\n",
     "\xa0" "Acme\xa0"},
    {"byte_01_before_key", kInstall + "\x01" "DRVNAME=Acme\n", kDflt},
    {"nbsp_in_header", "[\xa0Install]\nDRVNAME=Acme\n", kDflt},
    {"empty_value_found", kInstall + "DRVNAME=\n", ""},
    {"empty_value_at_end_of_file", kInstall + "DRVNAME=", ""},
    {"blank_value_found", kInstall + "DRVNAME= \t\v\f\x1a \n", ""},

    // ---- Quotes: one pair of equal quotes goes
    {"double_quotes", kInstall + "DRVNAME=\"Acme\"\n", "Acme"},
    {"single_quotes", kInstall + "DRVNAME='Acme'\n", "Acme"},
    {"blanks_inside_quotes_kept", kInstall + "DRVNAME=  \" Acme \"  \n",
     " Acme "},
    {"quoted_blanks_only", kInstall + "DRVNAME=\" \t \"\n", " \t "},
    {"empty_double_quotes", kInstall + "DRVNAME=\"\"\n", ""},
    {"empty_single_quotes", kInstall + "DRVNAME=''\n", ""},
    {"lone_double_quote", kInstall + "DRVNAME=\"\n", "\""},
    {"lone_single_quote", kInstall + "DRVNAME='\n", "'"},
    {"three_double_quotes", kInstall + "DRVNAME=\"\"\"\n", "\""},
    {"leading_quote_only", kInstall + "DRVNAME=\"Acme\n", "\"Acme"},
    {"trailing_quote_only", kInstall + "DRVNAME=Acme\"\n", "Acme\""},
    {"double_then_single", kInstall + "DRVNAME=\"Acme'\n", "\"Acme'"},
    {"single_then_double", kInstall + "DRVNAME='Acme\"\n", "'Acme\""},
    {"text_after_closing_quote", kInstall + "DRVNAME=\"Acme\" x\n",
     "\"Acme\" x"},
    {"blanks_after_closing_quote", kInstall + "DRVNAME=\"Acme\" \t\x1a\n",
     "Acme"},
    {"one_level_only", kInstall + "DRVNAME=\"\"Acme\"\"\n", "\"Acme\""},
    {"inner_quote_kept", kInstall + "DRVNAME=\"Ac\"me\"\n", "Ac\"me"},
    {"ctrl_z_inside_quotes", kInstall + "DRVNAME=\"\x1a" "Acme\x1a\"\n",
     "\x1a" "Acme\x1a"},

    // ---- Comments: ';' first, nothing inline, '#' is text
    {"comment_line", kInstall + ";DRVNAME=Wrong\nDRVNAME=Acme\n", "Acme"},
    {"indented_comment", kInstall + " \t\x1a;DRVNAME=Wrong\n", kDflt},
    {"comment_does_not_hide_key", kInstall + ";DRVNAME\nDRVNAME=Acme\n",
     "Acme"},
    {"hash_line_is_other_key", kInstall + "#DRVNAME=Wrong\nDRVNAME=Acme\n",
     "Acme"},
    {"no_inline_semicolon", kInstall + "DRVNAME=Acme ;comment\n",
     "Acme ;comment"},
    {"no_inline_hash", kInstall + "DRVNAME=Acme #comment\n",
     "Acme #comment"},
    {"value_starting_with_semicolon", kInstall + "DRVNAME=;x\n", ";x"},
    {"commented_header", ";[Install]\nDRVNAME=Acme\n", kDflt},

    // ---- Section headers
    {"header_blanks_inside", "[ Install ]\nDRVNAME=Acme\n", "Acme"},
    {"header_all_blanks_inside",
     "[\t\v\f\x1a" "Install \x1a]\nDRVNAME=Acme\n", "Acme"},
    {"header_indented", " \t[Install]\nDRVNAME=Acme\n", "Acme"},
    {"header_junk_after", "[Install] junk\nDRVNAME=Acme\n", "Acme"},
    {"header_comment_after", "[Install] ; c\nDRVNAME=Acme\n", "Acme"},
    {"header_double_close", "[Install]]\nDRVNAME=Acme\n", kDflt},
    {"header_close_inside", "[Install]x]\nDRVNAME=Acme\n", kDflt},
    {"header_blank_then_close", "[Install ] ]\nDRVNAME=Acme\n", kDflt},
    {"header_longer_name", "[Installer]\nDRVNAME=Acme\n", kDflt},
    {"header_shorter_name", "[Instal]\nDRVNAME=Acme\n", kDflt},
    {"header_shorter_name_then_blank", "[Instal ]\nDRVNAME=Acme\n", kDflt},
    {"header_double_open", "[[Install]\nDRVNAME=Acme\n", kDflt},
    {"header_blank_inside_name", "[Inst all]\nDRVNAME=Acme\n", kDflt},
    {"header_text_before_open", "x[Install]\nDRVNAME=Acme\n", kDflt},
    {"open_without_close_stays_in_section",
     kInstall + "[Other\nDRVNAME=Acme\n", "Acme"},
    {"open_without_close_starts_nothing", "[Install\nDRVNAME=Acme\n", kDflt},
    {"open_without_close_after_other",
     "[Other]\n[Install\nDRVNAME=Acme\n", kDflt},
    {"empty_header_ends_section", kInstall + "[]\nDRVNAME=Acme\n", kDflt},
    {"duplicate_section_not_merged",
     kInstall + "A=1\n[Install]\nDRVNAME=Acme\n", kDflt},
    {"duplicate_section_other_case",
     kInstall + "A=1\n[INSTALL]\nDRVNAME=Acme\n", kDflt},
    {"first_of_duplicate_sections",
     kInstall + "DRVNAME=First\n[Install]\nDRVNAME=Second\n", "First"},

    // ---- Keys
    {"duplicate_key_first_wins", kInstall + "DRVNAME=First\nDRVNAME=Second\n",
     "First"},
    {"duplicate_key_other_case",
     kInstall + "drvname=First\nDRVNAME=Second\n", "First"},
    {"empty_duplicate_key_wins", kInstall + "DRVNAME=\nDRVNAME=Second\n", ""},
    {"key_without_equals", kInstall + "DRVNAME\n", kDflt},
    {"key_without_equals_hides_later",
     kInstall + "DRVNAME\nDRVNAME=Second\n", kDflt},
    {"blank_key_without_equals_hides_later",
     kInstall + " \tDRVNAME\x1a \nDRVNAME=Second\n", kDflt},
    {"other_text_without_equals_ignored",
     kInstall + "DRVNAME Acme\nDRVNAME=Second\n", "Second"},

    // ---- Line ends
    {"crlf", "[Install]\r\nDRVNAME=Acme\r\n", "Acme"},
    {"cr_only", "[Install]\rDRVNAME=Acme\r", "Acme"},
    {"lfcr", "[Install]\n\rDRVNAME=Acme\n\r", "Acme"},
    {"mixed_line_ends",
     "\r\n[Install]\r\r\n\n\rA=1\r\n\nDRVNAME=Acme\r\r\n", "Acme"},
    {"empty_and_blank_lines",
     "\n\n[Install]\n\n \t\n\x1a\n\nDRVNAME=Acme\n\n", "Acme"},
    {"cr_ends_value", kInstall + "DRVNAME=Acme\rLaser\n", "Acme"},

    // ---- NUL ends the piece of its line it falls in (section name, key or
    // value); the line is still split at its first '=' and a header still
    // closes at its last ']'. Blanks before a NUL are kept.
    {"nul_mid_value", kInstall + "DRVNAME=Ac\0me\n"s, "Ac"},
    {"nul_right_after_equals", kInstall + "DRVNAME=\0" "Acme\n"s, ""},
    {"nul_after_blanks_after_equals", kInstall + "DRVNAME= \t\0" "Acme\n"s, ""},
    {"nul_keeps_blanks_before_it", kInstall + "DRVNAME=Acme \0 x\n"s, "Acme "},
    {"nul_after_quoted_value", kInstall + "DRVNAME='Acme'\0x'\n"s, "Acme"},
    {"nul_after_quoted_value_and_blank", kInstall + "DRVNAME='Acme' \0\n"s,
     "'Acme' "},
    {"nul_at_line_start", kInstall + "\0DRVNAME=Wrong\nDRVNAME=Acme\n"s,
     "Acme"},
    {"nul_before_header", "\0[Install]\nDRVNAME=Acme\n"s, kDflt},
    {"nul_inside_header", "[Install\0]\nDRVNAME=Acme\n"s, "Acme"},
    {"nul_inside_header_after_blank", "[Install \0]\nDRVNAME=Acme\n"s, kDflt},
    {"nul_inside_header_before_blank", "[Install\0 ]\nDRVNAME=Acme\n"s,
     "Acme"},
    {"nul_inside_header_after_lead", "[ Install\0]\nDRVNAME=Acme\n"s, "Acme"},
    {"nul_inside_header_cuts_name", "[Inst\0all]\nDRVNAME=Acme\n"s, kDflt},
    {"nul_after_header", "[Install]\0DRVNAME=Wrong\nDRVNAME=Acme\n"s,
     "Acme"},
    {"nul_before_later_close", "[Install]\0]\nDRVNAME=Acme\n"s, kDflt},
    {"nul_before_only_close", kInstall + "[Other\0]\nDRVNAME=Acme\n"s,
     kDflt},
    {"nul_in_other_line", kInstall + "A=\0x\nDRVNAME=Acme\n"s, "Acme"},
    {"nul_inside_key", kInstall + "DRV\0NAME=Wrong\nDRVNAME=Acme\n"s, "Acme"},
    {"nul_hides_key_after_it",
     kInstall + "A\0DRVNAME=Wrong\nDRVNAME=Acme\n"s, "Acme"},
    {"nul_after_key_before_equals",
     kInstall + "DRVNAME\0=Wrong\nDRVNAME=Second\n"s, "Wrong"},
    {"nul_after_key_and_blank",
     kInstall + "DRVNAME \0=Wrong\nDRVNAME=Second\n"s, "Second"},
    {"nul_after_key_before_blank",
     kInstall + "DRVNAME\0 x =Wrong\nDRVNAME=Second\n"s, "Wrong"},
    {"nul_after_key_without_equals",
     kInstall + "DRVNAME\0x\nDRVNAME=Second\n"s, kDflt},
    // Only the first NUL of a piece counts: later ones cannot undo a name
    // that was already complete, nor complete one that was not.
    {"two_nuls_after_key", kInstall + "DRVNAME\0\0=Drv\nDRVNAME=Second\n"s,
     "Drv"},
    {"nul_text_nul_after_key",
     kInstall + "DRVNAME\0x\0=Drv\nDRVNAME=Second\n"s, "Drv"},
    {"three_nuls_after_key", kInstall + "DRVNAME\0\0 \0=Drv\n"s, "Drv"},
    {"two_nuls_after_key_without_equals",
     kInstall + "DRVNAME\0\0\nDRVNAME=Second\n"s, kDflt},
    {"two_nuls_after_key_and_blank",
     kInstall + "DRVNAME \0\0=Wrong\nDRVNAME=Second\n"s, "Second"},
    {"two_nuls_inside_key",
     kInstall + "DRV\0\0NAME=Wrong\nDRVNAME=Second\n"s, "Second"},
    {"two_nuls_inside_header", "[Install\0\0]\nDRVNAME=Acme\n"s, "Acme"},
    {"nul_text_nul_inside_header", "[Install\0x\0]\nDRVNAME=Acme\n"s,
     "Acme"},
    {"nuls_between_closes", "[Install\0]\0]\nDRVNAME=Acme\n"s, "Acme"},
    {"two_nuls_inside_header_after_blank",
     "[Install \0\0]\nDRVNAME=Acme\n"s, kDflt},
    {"two_nuls_in_value", kInstall + "DRVNAME=Ac\0\0me\0\n"s, "Ac"},

    // ---- Ctrl-Z is a blank, not an end of file
    {"ctrl_z_around_line", kInstall + "\x1a" "DRVNAME=Acme\x1a\n", "Acme"},
    {"ctrl_z_inside_value", kInstall + "DRVNAME=Ac\x1a" "me\n",
     "Ac\x1a" "me"},
    {"ctrl_z_line_before_key", kInstall + "\x1a\nDRVNAME=Acme\n", "Acme"},
    {"ctrl_z_line_before_header", "\x1a\n[Install]\nDRVNAME=Acme\n", "Acme"},

    // ---- Byte order mark and bytes outside ASCII
    {"bom_at_start", kBom + kInstall + "DRVNAME=Acme\n", "Acme"},
    {"bom_then_blank_header", kBom + " [Install]\nDRVNAME=Acme\n", "Acme"},
    {"bom_then_utf8_value", kBom + kInstall + "DRVNAME=Caf\xc3\xa9\n",
     "Caf\xc3\xa9", 64, false, true},
    {"bom_only", kBom, kDflt},
    {"bom_twice", kBom + kBom + kInstall + "DRVNAME=Acme\n", kDflt},
    {"part_of_bom", "\xEF\xBB" + kInstall + "DRVNAME=Acme\n", kDflt},
    {"bom_before_key", kInstall + kBom + "DRVNAME=Wrong\nDRVNAME=Acme\n",
     "Acme"},
    {"bom_inside_value", kInstall + "DRVNAME=Ac" + kBom + "me\n",
     "Ac" + kBom + "me"},
    {"high_bytes_kept", kInstall + "DRVNAME=\x81\x8d\x8f\x90\x9d\xe9\xff\n",
     "\x81\x8d\x8f\x90\x9d\xe9\xff"},

    // ---- Long lines
    {"long_line_before_header",
     ProfileRepeat('x', 5000) + "\n[Install]\nDRVNAME=Acme\n", "Acme"},
    {"long_line_before_key",
     kInstall + ProfileRepeat('x', 5000) + "\nDRVNAME=Acme\n", "Acme"},
    {"long_other_value",
     kInstall + "A=" + ProfileRepeat('v', 5000) + "\nDRVNAME=Acme\n", "Acme"},
    {"long_key_with_our_prefix",
     kInstall + "DRVNAME" + ProfileRepeat('x', 5000) +
         "=Wrong\nDRVNAME=Acme\n",
     "Acme"},
    {"long_comment", kInstall + ";" + ProfileRepeat('x', 5000) +
                         "\nDRVNAME=Acme\n",
     "Acme"},
    // Longer than a few of the reader's blocks, with its first CR far
    // behind the first block: the CR still ends the comment.
    {"long_comment_ends_at_a_late_cr",
     kInstall + ";" + ProfileRepeat('x', 150000) + "\rDRVNAME=Acme\n",
     "Acme"},
    {"long_blanks_before_key",
     kInstall + ProfileRepeat(' ', 5000) + "DRVNAME=Acme\n", "Acme"},
    {"long_blanks_before_value",
     kInstall + "DRVNAME=" + ProfileRepeat(' ', 5000) + "Acme\n", "Acme"},
    {"long_blanks_after_value",
     kInstall + "DRVNAME=Acme" + ProfileRepeat(' ', 5000) + "\n", "Acme"},
    {"long_blanks_in_header",
     "[" + ProfileRepeat(' ', 5000) + "Install" + ProfileRepeat(' ', 5000) +
         "]\nDRVNAME=Acme\n",
     "Acme"},
    {"long_other_header",
     "[" + ProfileRepeat('x', 5000) + "]\nDRVNAME=Wrong\n" + kInstall +
         "DRVNAME=Acme\n",
     "Acme"},
    {"many_closing_brackets",
     "[Install" + ProfileRepeat(']', 5000) + "\nDRVNAME=Acme\n", kDflt},
    {"long_value", kInstall + "DRVNAME=" + ProfileRepeat('v', 5000) + "\n",
     ProfileRepeat('v', 63)},

    // ---- Cutting to the buffer (size 64 unless given)
    {"value_62", kInstall + "DRVNAME=" + ProfileRepeat('v', 62) + "\n",
     ProfileRepeat('v', 62)},
    {"value_63", kInstall + "DRVNAME=" + ProfileRepeat('v', 63) + "\n",
     ProfileRepeat('v', 63)},
    {"value_64", kInstall + "DRVNAME=" + ProfileRepeat('v', 64) + "\n",
     ProfileRepeat('v', 63)},
    {"value_65", kInstall + "DRVNAME=" + ProfileRepeat('v', 65) + "\n",
     ProfileRepeat('v', 63)},
    {"value_200", kInstall + "DRVNAME=" + ProfileRepeat('v', 200) + "\n",
     ProfileRepeat('v', 200).substr(0, 63)},
    {"value_63_then_blanks",
     kInstall + "DRVNAME=" + ProfileRepeat('v', 63) + ProfileRepeat(' ', 9) +
         "\n",
     ProfileRepeat('v', 63)},
    {"inner_blanks_past_the_cut",
     kInstall + "DRVNAME=a" + ProfileRepeat(' ', 100) + "b\n",
     "a" + ProfileRepeat(' ', 62)},
    {"inner_blanks_across_the_cut",
     kInstall + "DRVNAME=" + ProfileRepeat('v', 62) + ProfileRepeat(' ', 9) +
         "x\n",
     ProfileRepeat('v', 62) + " "},
    {"quoted_inner_62",
     kInstall + "DRVNAME=\"" + ProfileRepeat('q', 62) + "\"\n",
     ProfileRepeat('q', 62)},
    {"quoted_inner_63",
     kInstall + "DRVNAME=\"" + ProfileRepeat('q', 63) + "\"\n",
     ProfileRepeat('q', 63), 64, true},
    {"quoted_inner_64",
     kInstall + "DRVNAME=\"" + ProfileRepeat('q', 64) + "\"\n",
     ProfileRepeat('q', 63)},
    {"quoted_blanks_past_the_cut",
     kInstall + "DRVNAME=\"" + ProfileRepeat(' ', 70) + "\"\n",
     ProfileRepeat(' ', 63)},
    {"plain_size_4", kInstall + "DRVNAME=Acme\n", "Acm", 4},
    {"plain_size_5", kInstall + "DRVNAME=Acme\n", "Acme", 5},
    {"quoted_size_4", kInstall + "DRVNAME=\"Acme\"\n", "Acm", 4},
    {"quoted_size_5", kInstall + "DRVNAME=\"Acme\"\n", "Acme", 5, true},
    {"quoted_size_6", kInstall + "DRVNAME=\"Acme\"\n", "Acme", 6},
    {"quoted_one_byte_size_2", kInstall + "DRVNAME=\"A\"\n", "A", 2, true},
    {"plain_size_1", kInstall + "DRVNAME=Acme\n", "", 1},
    {"quoted_size_1", kInstall + "DRVNAME=\"Acme\"\n", "", 1},
    {"default_size_4", kInstall + "A=1\n", kDflt.substr(0, 3), 4},
    {"default_size_1", kInstall + "A=1\n", "", 1},
};
// clang-format on

} // namespace qpitest

#endif
