/*
 * Plays a fixed sequence of scenes on one console session: a dialogue that takes a country and a
 * price, then an 8 x 5 matrix that is typed in, summed, drawn as a framed table and searched. The
 * run function owns the variables and passes them to the scenes by reference, so the matrix must
 * be filled before the table and the search read it. Key waits separate the scenes, and the code
 * of the last one is the result.
 */
#include "exercise/agent.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "console/cp866.h"
#include "console/numbers/real.h"

namespace agent {
namespace {

using namespace console::literals;
using console::endl;
using console::fixed;
using console::scientific;
using console::setw;
using console::single;

using matrix = single[8][5];
using table_lines = char[6][80];

// ------------------------------------------------------------ tour dialogue

void tour_dialogue(console::istream& cin, console::ostream& cout, char (&name)[40],
                   std::int16_t& price) {
    cout << "\n\n - Здравствуйте, у Вас есть горячие туры?\n\n"
            "Пожалуйста, введите название любой страны:\n"_cp866;
    cin.getline(name, 40);
    cout << " - Да, например, "_cp866 << name << ".\n\n - "_cp866 << name
         << "? Очень интересно! А сколько стоит тур?\n\n"
            "Пожалуйста введите целое значение цены в долларах США:\n"_cp866;
    cin >> price;
    cout << price;
    // The bounds are strict and tested from the top down: 500 gets the second answer, 200 the
    // third, and 100 or less, a negative price included, the last.
    if (price > 500)
        cout << " - это очень дорого для меня."_cp866;
    else if (price > 200)
        cout << " - это дорого для такой крохотной поездки!"_cp866;
    else if (price > 100)
        cout << " - нормальная цена, но у меня не хватает денег. Приду завтра."_cp866;
    else
        cout << " - это мне подходит, покупаю!\n\n"_cp866;
}

// ------------------------------------------------------------ matrix entry

void matrix_entry(console::istream& cin, console::ostream& cout, matrix& M, single& s) {
    s = 0;
    // The M of the heading is the Latin capital letter.
    cout << "\nМассив M: \n"_cp866;
    for (int i = 0; i < 8; ++i) {
        cout << "\n";
        for (int j = 0; j < 5; ++j) {
            cin >> M[i][j];
            cout << M[i][j] << "   ";
            s = M[i][j] + s;
        }
    }
    cout << "\n\nСумма элементов массива = "_cp866 << s;
}

// ------------------------------------------------------------ matrix table

struct table_template {
    table_lines lines;
};

// The template starts zeroed and a text may fill at most 79 of a line's 80 bytes, so each line
// keeps its terminating zero. The function is consteval, so a longer text reaches the throw during
// compilation and stops the build.
consteval table_template make_template(std::array<const char*, 6> texts) {
    table_template t{};
    for (std::size_t line = 0; line < texts.size(); ++line) {
        std::size_t n = 0;
        for (; texts[line][n] != '\0'; ++n) {
            if (n + 1 == sizeof t.lines[line]) throw "a table line does not fit in 80 bytes";
            t.lines[line][n] = texts[line][n];
        }
    }
    return t;
}

constexpr table_template header_template = make_template({
    "\n\n                            Массив данных               "_cp866,
    "╔═════════════╦═════════════╦═════════════╦═════════════╦═════════════╗"_cp866,
    "║  Столбец 1  ║  Столбец 2  ║  Столбец 3  ║  Столбец 4  ║  Стоблец 5  ║"_cp866,
    "╠═════════════╬═════════════╬═════════════╬═════════════╬═════════════╣"_cp866,
    "╟─────────────╫─────────────╫─────────────╫─────────────╫─────────────╢"_cp866,
    "╚═════════════╩═════════════╩═════════════╩═════════════╩═════════════╝"_cp866,
});

void matrix_table(console::ostream& cout, const matrix& M, table_lines& header) {
    // The parameter is a reference to the whole array, so sizeof gives all 480 bytes rather than
    // the size of a pointer.
    std::memcpy(header, header_template.lines, sizeof header);
    for (int i = 0; i < 4; ++i) cout << header[i] << endl;
    for (int i = 0; i < 8; ++i) {
        cout << U'║'_cp866;
        // The width of 13 matches the 13 characters between the frame's verticals. The scientific
        // format is set again here because the fifth column of the row before switched to fixed.
        for (int j = 0; j < 4; ++j) cout << scientific << setw(13) << M[i][j] << U'║'_cp866;
        cout << fixed << setw(13) << M[i][4] << "║\n"_cp866;
        cout << header[i < 7 ? 4 : 5] << endl;
    }
}

// ------------------------------------------------------------ row search

void row_search(console::ostream& cout, const matrix& M) {
    const int a = 4;
    const int b = 10;
    for (int i = 0; i < 8; i += 2) {
        // The first element from 4 to 10, both ends included, wins: a row of 1, 12, 4, 7, 2 gives
        // 4. k stays 0 when none fits.
        int k = 0;
        single t = 0;
        for (int j = 0; j < 5; ++j) {
            if (M[i][j] >= a && M[i][j] <= b) {
                k = k + 1;
                t = M[i][j];
                break;
            }
        }
        if (k == 0)
            cout << "\nВ "_cp866 << i << "-ой строке элементов нет.\n"_cp866;
        else
            cout << "\nВ "_cp866 << i << "-ой строке выводится "_cp866 << t << endl;
    }
}

}  // namespace

int run(console::session& io) {
    // Every variable starts at zero: a read that fails leaves it as it was.
    char name[40] = {};
    std::int16_t price = 0;
    matrix M = {};
    single s = 0;
    table_lines header = {};

    io.clrscr();
    tour_dialogue(io.cin, io.cout, name, price);
    io.getch();
    io.clrscr();
    matrix_entry(io.cin, io.cout, M, s);
    matrix_table(io.cout, M, header);
    io.getch();
    row_search(io.cout, M);
    io.getch();
    return io.getch();
}

}  // namespace agent
