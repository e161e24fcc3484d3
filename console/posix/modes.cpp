#include "console/posix/modes.h"

namespace console {

termios key_modes(const termios& line, bool own_signals) {
    termios modes = line;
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

termios line_read_modes(const termios& line) {
    termios modes = line;
    modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    modes.c_cc[VEOL] = line.c_cc[VINTR];
    modes.c_cc[VEOL2] = line.c_cc[VQUIT];
    return modes;
}

}  // namespace console
