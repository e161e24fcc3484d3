#include "console/posix/modes.h"

namespace console {
namespace {

int key_of(cc_t character) { return character == _POSIX_VDISABLE ? -1 : character; }

termios key_wait_modes(const termios& found, bool own_signals) {
    termios modes = found;
    // ISIG stays on otherwise: Ctrl-C still interrupts and Ctrl-Z still
    // stops. ICRNL and IGNCR off: Enter arrives as a carriage return, code
    // 13. IXON off: Ctrl-S and Ctrl-Q are keys, 19 and 17, rather than a
    // frozen screen.
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | (own_signals ? ISIG : 0));
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IGNCR | IXON);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

termios line_read_modes(const termios& found) {
    termios modes = found;
    modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    modes.c_cc[VEOL] = found.c_cc[VINTR];
    modes.c_cc[VEOL2] = found.c_cc[VQUIT];
    return modes;
}

}  // namespace

bool takes_signal_keys(const termios& found, bool signals_reach_program) {
    return !signals_reach_program && (found.c_lflag & ISIG) != 0;
}

terminal_modes keyboard_modes(const termios& found, bool signals_reach_program) {
    terminal_modes modes{.echo = (found.c_lflag & ECHO) != 0,
                         .echoctl = (found.c_lflag & ECHOCTL) != 0,
                         .icrnl = (found.c_iflag & ICRNL) != 0,
                         .igncr = (found.c_iflag & IGNCR) != 0};
    if (takes_signal_keys(found, signals_reach_program)) {
        modes.interrupt_key = key_of(found.c_cc[VINTR]);
        modes.quit_key = key_of(found.c_cc[VQUIT]);
    }
    return modes;
}

std::optional<termios> read_modes(read_mode mode, const termios& found, bool signals_reach_program) {
    const bool own_signals = takes_signal_keys(found, signals_reach_program);
    if (mode == read_mode::key) return key_wait_modes(found, own_signals);
    if (own_signals) return line_read_modes(found);
    return std::nullopt;
}

}  // namespace console
