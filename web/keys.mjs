// What the page does with a key pressed in the terminal, before the widget
// turns it into the bytes a terminal sends.
//
// The widget's screen-reader mode leaves the browser every key without Ctrl
// or Alt, so that the typed text reaches a screen reader through the
// widget's text field; the browser then also acts on the keys that mean
// something to it (F5 reloads, Tab and Shift+Tab move the focus away).
// During a run the page keeps those for the terminal, as a terminal would
// (with no run going, the page leaves the browser every key): every key the
// browser has a name for, other than a letter or a sign, and Shift, Ctrl,
// Alt and the keys that begin a composition or the context menu.
//
// Ctrl-C copies when text is selected, as in common terminal emulators, and
// interrupts the program otherwise; Ctrl-Shift-C only ever copies. Ctrl-W
// is the browser's (it closes the tab), so Alt+Backspace erases a word.
// Ctrl+Shift+X leaves the terminal: like Ctrl+Shift with a letter in those
// emulators, it is the emulator's own key, which the program never gets.

export const action = {
  widget: 'widget',          // the widget sends what it sends
  terminal: 'terminal',      // the same, and the browser does nothing with the key
  copy: 'copy',              // the selection is copied; the widget sends nothing
  nothing: 'nothing',        // neither the widget nor the browser acts on it
  eraseWord: 'eraseWord',    // the widget sends Ctrl-W's byte, the word erase
  leave: 'leave',            // the focus leaves the terminal; the widget sends nothing
};

export const wordErase = '\x17';

const leftToTheBrowser = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock', 'ScrollLock',
  'Fn', 'Dead', 'Process', 'Unidentified', 'Compose', 'ContextMenu']);

// `event`: a keydown's key, code, modifiers and composition state.
export function keyAction(event, hasSelection) {
  const { key, ctrlKey, altKey, shiftKey, metaKey } = event;
  if (event.isComposing || event.keyCode === 229) return action.widget;
  if (ctrlKey && !altKey && !metaKey && event.code === 'KeyC') {
    if (hasSelection) return action.copy;
    return shiftKey ? action.nothing : action.widget;
  }
  if (ctrlKey && shiftKey && !altKey && !metaKey && event.code === 'KeyX') return action.leave;
  if (key === 'Backspace' && altKey && !ctrlKey && !metaKey) return action.eraseWord;
  if (key.length > 1 && !leftToTheBrowser.has(key)) return action.terminal;
  return action.widget;
}
