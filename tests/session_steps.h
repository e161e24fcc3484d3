// A session as steps of the console launcher (console_launcher.cpp), which
// plays them on the Windows console, and of the tests that play the same
// steps on a pseudo-terminal: what the screen is to show, the waits, what
// is typed. Header-only: the Windows tests and the native ones share it.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

using launcher_steps = std::vector<std::string>;

// The numbers from `first` to 40, five to a line: the array's lines, or
// what is left of them after numbers typed with the price.
inline std::string matrix_rows(int first) {
    std::string rows;
    for (int i = first; i <= 40; ++i) rows += std::to_string(i) + (i % 5 == 0 ? "\n" : " ");
    return rows;
}

// A whole session: each line typed once its prompt shows, each key at its
// key wait, as the steps given; the last key follows the third at once.
struct session_plan {
    std::string country = "Италия\n";
    std::string price = "350 7\n";  // the 7 stays in the line for the array
    launcher_steps first_key = {"type:k"};
    std::string rows = matrix_rows(2);
    launcher_steps second_key = {"type:k"};
    launcher_steps third_key = {"type:k"};
    launcher_steps last_key = {"type:q"};
    bool line_reads = false;  // each line typed once a line read is there to take it
};

// A line typed, once a line read is there to take it when the plan says so.
inline void add_line(launcher_steps& steps, const session_plan& plan, const std::string& text) {
    if (plan.line_reads) steps.push_back("line-read");
    steps.push_back("type:" + text);
}

// The dialogue, up to its key wait.
inline launcher_steps dialogue_steps(const session_plan& plan) {
    launcher_steps steps = {"screen:страны:"};
    add_line(steps, plan, plan.country);
    steps.push_back("screen:тур?");
    add_line(steps, plan, plan.price);
    steps.insert(steps.end(), {"screen:поездки!", "key-wait"});
    return steps;
}

inline launcher_steps session_steps(const session_plan& plan) {
    launcher_steps steps = dialogue_steps(plan);
    const auto add = [&](const launcher_steps& more) { steps.insert(steps.end(), more.begin(), more.end()); };
    add(plan.first_key);
    steps.push_back("screen:Массив M:");
    add_line(steps, plan, plan.rows);
    add({"screen:╚═════════════╩", "key-wait"});
    add(plan.second_key);
    add({"screen:В 6-ой строке элементов нет.", "key-wait"});
    add(plan.third_key);
    add(plan.last_key);
    return steps;
}

// The same session typed ahead in one go up to its last key wait, as a
// paste would come; then the last key.
inline launcher_steps typed_ahead_session(const launcher_steps& last_key) {
    launcher_steps steps = {"screen:страны:", "type:Италия\n350\nk" + matrix_rows(1) + "kk",
                            "screen:В 6-ой строке элементов нет.", "key-wait"};
    steps.insert(steps.end(), last_key.begin(), last_key.end());
    return steps;
}

}  // namespace testing_support
