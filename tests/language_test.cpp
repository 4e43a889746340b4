// The English help screen: the same run as the Czech one but for its texts. For a table of key
// streams that edit both fields, every key wait's text screen holds the same values, fields,
// colours and cursor outside the cells where the two languages' fixed texts differ, and the
// numbers file is the same byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace dravenok {
namespace {

struct Session {
    std::vector<std::string> screens;  // each key wait's NNNN.txt
    std::string numbers;
    int status;
};

Session run_in(const std::string& lang, const std::string& keys) {
    const std::string dir = test::temp_dir();
    const test::Process p = test::run_binary(
        {}, keys, "",
        {"--host=headless", "--lang=" + lang, "--snapshots=" + dir + "/s", "--numbers=" + dir + "/numbers.jsonl"});
    Session run{{}, test::read_file(dir + "/numbers.jsonl"), p.status};
    for (int n = 1;; ++n) {
        char name[24];
        std::snprintf(name, sizeof name, "/s/%04d.txt", n);
        FILE* f = std::fopen((dir + name).c_str(), "r");
        if (!f) {
            std::snprintf(name, sizeof name, "/s/%04d.png", n);
            if (FILE* png = std::fopen((dir + name).c_str(), "r")) {  // a picture's key wait
                std::fclose(png);
                run.screens.emplace_back();
                continue;
            }
            break;
        }
        std::fclose(f);
        run.screens.push_back(test::read_file(dir + name));
    }
    return run;
}

// The snapshot's 25 rows of characters, then of foreground and of background colours (row r of
// the characters is line 1 + r); its first line holds the cursor.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

TEST(English, SameFieldsValuesCursorAndNumbersAsCzech) {
    const char* streams[] = {
        "\r\033",                        // straight to the picture and out
        "i45\r0\r\rz\033",               // the bracket hints: Jx is 0
        "i1234\r-5\r\r",                 // a fourth digit left for the next key
        "i-99\r999\ri\r\r5\r\033",       // the widest angles, then blank lines before a field
        "o0.001\r99999\r1e3\r\rvv\033",  // the steps' echo longer than their values
        "o1e38\r-1e38\r.5\r\033",        // values that run over the row's end
        "ixy\rz\r",                      // letters in the angle fields
        "o\b\b12\b3\r\t4\r5x\r\033",     // editing keys inside the fields
        "\rzzwp\ri30\r30\rp\033",        // the picture, back to the help screen and again
    };
    for (const char* keys : streams) {
        SCOPED_TRACE(testing::PrintToString(std::string(keys)));
        const Session cs = run_in("cs", keys), en = run_in("en", keys);
        EXPECT_EQ(en.status, cs.status);
        EXPECT_EQ(en.numbers, cs.numbers);
        ASSERT_EQ(en.screens.size(), cs.screens.size());
        ASSERT_FALSE(cs.screens.empty());
        // The cells that the fixed texts give differently, from the first screen of each.
        const std::vector<std::string> first_cs = lines_of(cs.screens[0]), first_en = lines_of(en.screens[0]);
        ASSERT_EQ(first_cs.size(), 76u);
        for (size_t k = 0; k < cs.screens.size(); ++k) {
            if (cs.screens[k].empty()) {
                EXPECT_TRUE(en.screens[k].empty()) << "key wait " << k + 1;
                continue;
            }
            const std::vector<std::string> c = lines_of(cs.screens[k]), e = lines_of(en.screens[k]);
            ASSERT_EQ(e.size(), c.size());
            EXPECT_EQ(e[0], c[0]) << "the cursor at key wait " << k + 1;
            for (int row = 0; row < 25; ++row) {
                for (int col = 0; col < 80; ++col) {
                    // Characters are UTF-8 but every cell these screens hold is ASCII.
                    // The note's cells, written in grey on the English screen, blanks of the colour
                    // the screen was cleared with on the Czech one.
                    bool fixed_differ = row >= 19 && row <= 22 && col >= 39;
                    for (int plane = 0; plane < 3; ++plane)
                        fixed_differ |= first_cs[1 + plane * 25 + row][col] != first_en[1 + plane * 25 + row][col];
                    if (fixed_differ) continue;
                    for (int plane = 0; plane < 3; ++plane) {
                        const size_t line = 1 + plane * 25 + row;
                        EXPECT_EQ(e[line][col], c[line][col]) << "key wait " << k + 1 << ", plane " << plane
                                                              << ", column " << col + 1 << ", row " << row + 1;
                    }
                }
            }
        }
    }
}

// What differs is only text: the value lines keep their columns, the rows the Czech screen
// leaves blank take the English note, and nothing else of the layout moves.
TEST(English, TheFixedTextsDifferOnlyInTheirOwnCells) {
    const Session cs = run_in("cs", ""), en = run_in("en", "");
    ASSERT_FALSE(cs.screens.empty());
    ASSERT_FALSE(en.screens.empty());
    const std::vector<std::string> c = lines_of(cs.screens[0]), e = lines_of(en.screens[0]);
    EXPECT_EQ(e[0], c[0]);
    EXPECT_EQ(e[1 + 6].substr(72), c[1 + 6].substr(72));    // ALFA's value from column 73
    EXPECT_EQ(e[1 + 9].substr(62), c[1 + 9].substr(62));    // Jx's from column 63
    EXPECT_EQ(e[1 + 15].substr(58), c[1 + 15].substr(58));  // the rotation step's from column 59
    EXPECT_NE(e[1 + 19].find("original's hints"), std::string::npos);
    EXPECT_EQ(c[1 + 19].substr(39), std::string(41, ' '));
}

// Czech stays the demo's screen call for call: its first screen's trace, the English texts'
// tables and note being the only things added beside it.
TEST(English, TheCzechScreenIsTheDemosCallForCall) {
    const std::string dir = test::temp_dir();
    const test::Process p = test::run_binary({}, "", "", {"--host=headless", "--trace=" + dir + "/trace"});
    EXPECT_EQ(p.status, 3);
    const char* const calls[] = {
        R"(_setcursortype 0)",
        R"(textbackground 0)",
        R"(clrscr)",
        R"(textcolor 14)",
        R"(cprintf "%30sDRAVENOK\r\n" " ")",
        R"(textcolor 4)",
        R"(cprintf "%23s2026, vyvojari projektu dravenok\r\n" " ")",
        R"(textcolor 4)",
        R"(cprintf "%23sDruhy semestralni projekt z PG\r\n\n" " ")",
        R"(textcolor 14)",
        R"(cprintf "OVLADANI :\r\n\n")",
        R"(textcolor 15)",
        R"(cprintf "Otoceni  v ose x = X\r\n")",
        R"(textcolor 15)",
        R"(cprintf "Otoceni  v ose y = Y\r\n")",
        R"(textcolor 15)",
        R"(cprintf "Otoceni  v ose z = Z\r\n\n")",
        R"(textcolor 15)",
        R"(cprintf "Posunuti v ose x = W(+) S(-)\r\n")",
        R"(textcolor 15)",
        R"(cprintf "Posunuti v ose y = H(+) N(-)\r\n")",
        R"(textcolor 15)",
        R"(cprintf "Posunuti v ose z = Q(+) A(-)\r\n\n")",
        R"(textcolor 15)",
        R"(cprintf "Zmena meritka    = V(+) B(-)\r\n\n")",
        R"(textcolor 15)",
        R"(cprintf "Zmena axonomet.  = I\r\n")",
        R"(textcolor 15)",
        R"(cprintf "Zmena transfor.  = O\r\n\n")",
        R"(textcolor 15)",
        R"(cprintf "Tato napoveda    = P\r\n")",
        R"(textcolor 15)",
        R"(cprintf "KONEC            = ESC\r\n\n")",
        R"(textcolor 14)",
        R"(gotoxy 40 5)",
        R"(cprintf "%s" "NASTAVENI UHLU AXONOMETRIE :")",
        R"(gotoxy 40 14)",
        R"(cprintf "%s" "O KOLIK ...")",
        R"(gotoxy 25 25)",
        R"(cprintf "%s" "Stiskni ENTER pro vykresleni")",
        R"(textcolor 15)",
        R"(gotoxy 40 7)",
        R"(cprintf "Uhel ALFA pro osu x (45 stupnu): %3d" 30)",
        R"(gotoxy 40 8)",
        R"(cprintf "Uhel BETA pro osu y (0 stupnu) : %3d" 30)",
        R"(gotoxy 40 10)",
        R"(cprintf "Jednotkovy vektor Jx = %2.5f" 0.8164966106414795)",
        R"(gotoxy 40 11)",
        R"(cprintf "Jednotkovy vektor Jy = %2.5f" 0.8164966106414795)",
        R"(gotoxy 40 12)",
        R"(cprintf "Jednotkovy vektor Jz = %2.5f" 0.8164965510368347)",
        R"(gotoxy 40 16)",
        R"(cprintf "otacet    ? (10) : %2.2f" 10)",
        R"(gotoxy 40 17)",
        R"(cprintf "posouvat  ? (10) : %2.2f" 10)",
        R"(gotoxy 40 18)",
        R"(cprintf "zvetsovat ? (1.1): %2.2f" 1.100000023841858)",
        R"(exit 3)",
    };
    std::string expected;
    for (const char* call : calls) expected += std::string(call) + "\n";
    EXPECT_EQ(test::read_file(dir + "/trace"), expected);
}

}  // namespace
}  // namespace dravenok
