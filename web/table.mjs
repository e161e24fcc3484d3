// A table that the program draws with box-drawing characters, read back from
// the screen's rows: its caption (the line above its frame), its column
// captions (its first row) and its rows of cells, each cell
// as shown. Plain code, so that a screen reader can be offered the table as
// a table beside the terminal's rows.

const frame = { top: '╔', bottom: '╚', wall: '║', rules: ['╠', '╟'] };

// `rows`: the screen's rows as text. The last table on them that is whole,
// or null; `from` and `to` are its first row (its caption's, when it has
// one) and its last.
export function framedTable(rows) {
  const top = rows.findLastIndex((row) => row.trimStart().startsWith(frame.top));
  if (top < 0) return null;
  const indent = rows[top].length - rows[top].trimStart().length;
  const lines = [];
  for (let i = top + 1; i < rows.length; ++i) {
    const line = rows[i].slice(indent).trimEnd();
    if (line.startsWith(frame.bottom)) {
      const [columns, ...body] = lines;
      if (columns === undefined) return null;
      const caption = top > 0 ? rows[top - 1].trim() : '';
      return { caption, columns, rows: body, from: caption === '' ? top : top - 1, to: i };
    }
    if (line.startsWith(frame.wall)) lines.push(cells(line));
    else if (!frame.rules.some((rule) => line.startsWith(rule))) return null;
  }
  return null;
}

function cells(line) {
  return line.slice(1, line.endsWith(frame.wall) ? -1 : undefined).split(frame.wall).map((cell) => cell.trim());
}
