// The page's own words in English and Japanese.  The listing is never
// translated: only what the page says around it.  A string is text, or a
// function of the values it shows.

const STRINGS = {
  en: {
    'title': 'trovink — list a MIDI file',
    'tagline': 'The text listing of a Standard MIDI File, made in this browser: the file never leaves your machine.',
    'lang': '日本語',
    'lang-title': '日本語で表示',
    'controls': 'File and choices',
    'open': 'Open a file…',
    'drop': 'a MIDI file, or a listing that trovink saved; or drop it on the page',
    'time': 'Time',
    'delta': 'delta',
    'total': 'total (/t)',
    'program': 'Program',
    'texts': 'Texts',
    'texts-auto': 'automatic',
    'texts-japanese': 'Japanese (Shift_JIS)',
    'texts-western': 'Western (Windows-1252)',
    'texts-utf8': 'UTF-8',
    'save': 'Save listing',
    'save-shown': 'Save as shown (UTF-8)',
    'save-midi': 'Save MIDI file',
    'pick': 'Select',
    'pick-count': (n) => `(${fmt(n)})`,
    'pick-kinds': 'Kinds',
    'pick-channels': 'Channels',
    'pick-tracks': 'Tracks',
    'pick-clear': 'Select all lines again',
    'kind-note': 'notes',
    'kind-control': 'controllers',
    'kind-program': 'programs',
    'kind-pressure': 'pressure',
    'kind-bend': 'bend',
    'kind-exclusive': 'exclusive',
    'kind-meta': 'meta',
    'kind-text': 'texts',
    'kind-tempo': 'tempo',
    'kind-system': 'system',
    'picked': (n) => (n === 1 ? '1 line selected' : `${fmt(n)} lines selected`),
    'picked-none': 'no line is selected',
    'summary': 'Summary',
    'summary-wait': 'Summing up…',
    'summary-header': 'File',
    'summary-header-text': (format, division, tracks) => `format ${format}, division ${division}, ${tracks} ${tracks === 1 ? 'track' : 'tracks'}`,
    'summary-length': 'Length',
    'summary-length-text': (ticks, bars, seconds) => `${ticks} ticks, ${bars ?? '?'} bars, ${seconds ?? '?'} s`,
    'summary-tempos': 'Tempos',
    'summary-tempo': (bpm, tick) => `${bpm} BPM at tick ${tick}`,
    'summary-time': 'Time signatures',
    'summary-keys': 'Key signatures',
    'summary-at-bar': (what, bar, tick) => `${what} at bar ${bar} (tick ${tick})`,
    'summary-at-tick': (what, tick) => `${what} at tick ${tick}`,
    'summary-none': 'none',
    'summary-none-44': 'none (4/4)',
    'summary-channels': 'Channels',
    'summary-channel': 'Channel',
    'summary-port': (port) => `port ${port}`,
    'summary-programs': 'Programs (bank)',
    'summary-notes': 'Notes',
    'summary-range': 'Range',
    'summary-tracks': 'Tracks',
    'summary-track': 'Track',
    'summary-name': 'Name',
    'summary-events': 'Events',
    'summary-track-channels': 'Channels',
    'summary-exclusive': 'Exclusive',
    'summary-warning': 'Warning',
    'summary-error': 'Error',
    'edits': 'Edits',
    'messages': 'Messages of the rebuild',
    'edit-line': 'Edit line',
    'edit-line-title': 'Edit the line selected (or double-click a line)',
    'insert-line': 'Insert line',
    'insert-line-title': 'Put a line in after the line selected',
    'delete-line': 'Delete line',
    'undo': 'Undo',
    'undo-title': 'Undo the last edit (Ctrl+Z)',
    'redo': 'Redo',
    'redo-title': 'Redo the edit undone (Ctrl+Y)',
    'edit-keep': 'Keep',
    'edit-cancel': 'Cancel',
    'edit-label': (line) => `Line ${fmt(line)}:`,
    'insert-label': (line) => `New line ${fmt(line)}:`,
    'edited': 'edited: “Save MIDI file” writes the edits',
    'midi-saved': (name, size) => `✓ Saved ${name}: the MIDI file, ${fmt(size)} bytes.`,
    'midi-saved-notes': (name, size) => `✓ Saved ${name}: the MIDI file, ${fmt(size)} bytes, with the rebuild’s notes below.`,
    'midi-refused': (name) => `✗ ${name}: the listing does not rebuild, and nothing was saved; the rebuild’s message is below.`,
    'tracks': 'Tracks',
    'listing': 'Listing',
    'filter': 'Filter',
    'filter-hint': 'lines that hold… (e.g. F0_sts, Roland)',
    'exact': 'Match case',
    'prev': 'Previous match (Shift+Enter)',
    'next': 'Next match (Enter)',
    'context': 'Show in listing',
    'back': 'Back to matches',
    'viewport': 'Listing text; arrow keys, Page Up, Page Down, Home and End scroll',
    'drop-here': 'Drop the file to list it',
    'help-title': 'Help',
    'help': [
      'Open a MIDI file (.mid, .rmi, .kar) with the button or drop it on the page: trovink lists it here, in this browser, exactly as the program trovink does. A .txt listing that trovink wrote opens too.',
      'Time: delta lists each event’s time since the one before it, total its time from the start (/t). trovink16 lists with the 16-bit widths of the DOS program.',
      'Texts: how the file’s own texts (titles, lyrics, names) read. Automatic decides text by text between Japanese (Shift_JIS), Western (Windows-1252) and UTF-8; choose one when a file’s texts read wrongly. The listing’s bytes never change.',
      'Filter: the lines that hold a text, ignoring case unless “Match case” is on. Enter and Shift+Enter select the next and previous match; Enter in the listing, a click or “Show in listing” shows the selected line among its neighbours.',
      '“Save listing” saves the bytes the program writes (Shift_JIS, CR LF); “Save as shown” saves the text as this page shows it (UTF-8, LF).',
      'Select: the lines of the kinds, channels and tracks checked, as trovink-utf8 --kind, --channel and --track keep them (a track’s header and end with its kept events, the file’s header always); with a text in the filter, those of them that hold it. The count is of the lines selected.',
      'Edits: double-click a line, or select it and use “Edit line”, to change it (Enter keeps, Escape cancels); “Insert line” and “Delete line” put a line in and take one out, “Undo” and “Redo” go back and forth. “Save MIDI file” writes the file opened with the edits applied and nothing else changed, as trovink-midi --like does; with no edit it is the file opened, byte for byte. A listing the rebuild refuses saves nothing, and its message tells the line and column. Opening another file or changing a choice drops the edits.',
    ],
    'starting': 'Starting…',
    'ready': 'Open a MIDI file, or a listing that trovink saved, to show it.',
    'busy': (name, lines) => `Listing ${name}…${lines ? ` ${fmt(lines)} lines` : ''}`,
    'ok': (name, lines, program, ms) =>
      `✓ ${name}: listed to the end of the file by ${program} (exit 0) — ${fmt(lines)} lines, ${took(ms)}.`,
    'error': (name, message, exit, lines) => `✗ ${name}: ${message} (exit ${exit}) — ${fmt(lines)} lines.`,
    'cut': (name, track, tracks, read, length) =>
      `⚠ Warning: ${name} ends inside track ${track} of ${tracks} (${fmt(read)} of ${fmt(length)} data bytes read): the listing stops where the file does.`,
    'trailing': (name, bytes) => `⚠ Warning: ${name} has ${fmt(bytes)} bytes after its last track.`,
    'saved-listing': (name, lines) => `${name}: a listing that trovink saved, shown as it is — ${fmt(lines)} lines.`,
    'no-tracks': 'none',
    'track': (number) => `Track ${number}`,
    'track-lines': (lines) => `${fmt(lines)} lines`,
    'searching': 'searching…',
    'found': (n) => (n === 1 ? '1 matching line' : `${fmt(n)} matching lines`),
    'found-none': 'no line holds it',
    'selected': (i, n) => `match ${fmt(i)} of ${fmt(n)}`,
    'in-context': (line, i, n) => `line ${fmt(line)}, match ${fmt(i)} of ${fmt(n)}, in the whole listing`,
    'fatal-wasm':
      'This browser cannot run WebAssembly, which the listing needs (or it is turned off). Open the page in a current Chrome, Edge, Firefox or Safari, or use the programs trovink and trovink-utf8.',
    'fatal-worker': (why) =>
      `This browser refused to start the page’s worker, which runs the listing (${why}). Allow scripts and workers for this page, or open it in a current Chrome, Edge, Firefox or Safari.`,
    'fatal-module': (why) =>
      `The listing’s WebAssembly did not start (${why}). Reload the page; if that does not help, open it in a current Chrome, Edge, Firefox or Safari.`,
    'stopped': (why) => `The listing stopped: ${why}. Open the file again to retry.`,
    'read-failed': (name, why) => `✗ ${name} could not be read: ${why}.`,
  },
  ja: {
    'title': 'trovink — MIDI ファイルを一覧に',
    'tagline': 'Standard MIDI File のテキスト一覧を、このブラウザーの中で作ります。ファイルはこのマシンから出ません。',
    'lang': 'English',
    'lang-title': 'Show in English',
    'controls': 'ファイルと選択',
    'open': 'ファイルを開く…',
    'drop': 'MIDI ファイル、または trovink が保存した一覧。ページにドロップしても開けます',
    'time': '時間',
    'delta': 'デルタ',
    'total': '通算 (/t)',
    'program': 'プログラム',
    'texts': 'テキスト',
    'texts-auto': '自動',
    'texts-japanese': '日本語 (Shift_JIS)',
    'texts-western': '西欧 (Windows-1252)',
    'texts-utf8': 'UTF-8',
    'save': '一覧を保存',
    'save-shown': '表示のまま保存 (UTF-8)',
    'save-midi': 'MIDI ファイルを保存',
    'pick': '選択',
    'pick-count': (n) => `(${fmt(n)})`,
    'pick-kinds': '種類',
    'pick-channels': 'チャンネル',
    'pick-tracks': 'トラック',
    'pick-clear': 'すべての行に戻す',
    'kind-note': 'ノート',
    'kind-control': 'コントロール',
    'kind-program': 'プログラム',
    'kind-pressure': 'プレッシャー',
    'kind-bend': 'ベンド',
    'kind-exclusive': 'エクスクルーシブ',
    'kind-meta': 'メタ',
    'kind-text': 'テキスト',
    'kind-tempo': 'テンポ',
    'kind-system': 'システム',
    'picked': (n) => `選んだ行 ${fmt(n)}`,
    'picked-none': '選んだ行はありません',
    'summary': '概要',
    'summary-wait': '集計しています…',
    'summary-header': 'ファイル',
    'summary-header-text': (format, division, tracks) => `フォーマット ${format}、分解能 ${division}、トラック ${tracks}`,
    'summary-length': '長さ',
    'summary-length-text': (ticks, bars, seconds) => `${ticks} ティック、${bars ?? '?'} 小節、${seconds ?? '?'} 秒`,
    'summary-tempos': 'テンポ',
    'summary-tempo': (bpm, tick) => `${bpm} BPM（ティック ${tick}）`,
    'summary-time': '拍子',
    'summary-keys': '調号',
    'summary-at-bar': (what, bar, tick) => `${what}（${bar} 小節目、ティック ${tick}）`,
    'summary-at-tick': (what, tick) => `${what}（ティック ${tick}）`,
    'summary-none': 'なし',
    'summary-none-44': 'なし (4/4)',
    'summary-channels': 'チャンネル',
    'summary-channel': 'チャンネル',
    'summary-port': (port) => `ポート ${port}`,
    'summary-programs': 'プログラム（バンク）',
    'summary-notes': 'ノート数',
    'summary-range': '音域',
    'summary-tracks': 'トラック',
    'summary-track': 'トラック',
    'summary-name': '名前',
    'summary-events': 'イベント数',
    'summary-track-channels': 'チャンネル',
    'summary-exclusive': 'エクスクルーシブ',
    'summary-warning': '警告',
    'summary-error': 'エラー',
    'edits': '編集',
    'messages': '再構成のメッセージ',
    'edit-line': '行を編集',
    'edit-line-title': '選んだ行を編集します（行をダブルクリックしても編集できます）',
    'insert-line': '行を挿入',
    'insert-line-title': '選んだ行の後に行を挿入します',
    'delete-line': '行を削除',
    'undo': '元に戻す',
    'undo-title': '最後の編集を元に戻します (Ctrl+Z)',
    'redo': 'やり直す',
    'redo-title': '元に戻した編集をやり直します (Ctrl+Y)',
    'edit-keep': '確定',
    'edit-cancel': '取り消し',
    'edit-label': (line) => `${fmt(line)} 行目:`,
    'insert-label': (line) => `新しい ${fmt(line)} 行目:`,
    'edited': '編集済み: 「MIDI ファイルを保存」で編集を書き込みます',
    'midi-saved': (name, size) => `✓ ${name} を保存しました: MIDI ファイル、${fmt(size)} バイト。`,
    'midi-saved-notes': (name, size) => `✓ ${name} を保存しました: MIDI ファイル、${fmt(size)} バイト。再構成の注意は下にあります。`,
    'midi-refused': (name) => `✗ ${name}: 一覧から MIDI ファイルを再構成できないため、何も保存していません。再構成のメッセージは下にあります。`,
    'tracks': 'トラック',
    'listing': '一覧',
    'filter': '絞り込み',
    'filter-hint': 'この文字を含む行…（例: F0_sts, Roland）',
    'exact': '大文字と小文字を区別',
    'prev': '前の一致 (Shift+Enter)',
    'next': '次の一致 (Enter)',
    'context': '一覧の中で表示',
    'back': '一致した行に戻る',
    'viewport': '一覧のテキスト。矢印キー、Page Up、Page Down、Home、End でスクロールします',
    'drop-here': 'ドロップすると一覧にします',
    'help-title': 'ヘルプ',
    'help': [
      'MIDI ファイル（.mid、.rmi、.kar）をボタンで開くか、ページにドロップしてください。trovink がこのブラウザーの中で、プログラム trovink とまったく同じ一覧を作ります。trovink が書いた .txt の一覧も開けます。',
      '時間: デルタは各イベントの直前のイベントからの時間、通算は先頭からの時間 (/t) を示します。trovink16 は DOS 版と同じ 16 ビットの幅で一覧にします。',
      'テキスト: ファイル自身のテキスト（曲名、歌詞、名前）の読み方です。自動はテキストごとに日本語 (Shift_JIS)、西欧 (Windows-1252)、UTF-8 を判定します。文字化けするファイルでは一つを選んでください。一覧のバイトは変わりません。',
      '絞り込み: その文字を含む行だけを示します。「大文字と小文字を区別」を入れない限り、大文字と小文字（全角も）を同じとみなします。Enter と Shift+Enter で次と前の一致を選び、一覧の上で Enter、クリック、または「一覧の中で表示」で、選んだ行を前後の行とともに示します。',
      '「一覧を保存」はプログラムが書くバイト（Shift_JIS、CR LF）を、「表示のまま保存」はこのページの表示どおりのテキスト（UTF-8、LF）を保存します。',
      '選択: チェックした種類、チャンネル、トラックの行を、trovink-utf8 の --kind、--channel、--track と同じように示します（残ったイベントのあるトラックの先頭と終わり、ファイルのヘッダーも）。絞り込みの文字があれば、そのうちそれを含む行だけです。数は選んだ行の数です。',
      '編集: 行をダブルクリックするか、行を選んで「行を編集」を押すと書き換えられます（Enter で確定、Escape で取り消し）。「行を挿入」「行を削除」で行を加え、取り除き、「元に戻す」「やり直す」で行き来します。「MIDI ファイルを保存」は、開いたファイルに編集だけを加えて書き出します（trovink-midi --like と同じ）。編集がなければ開いたファイルそのものです。再構成できない一覧は何も保存せず、メッセージが行と桁を示します。別のファイルを開くか選択を変えると、編集は失われます。',
    ],
    'starting': '起動しています…',
    'ready': 'MIDI ファイル、または trovink が保存した一覧を開いてください。',
    'busy': (name, lines) => `${name} を一覧にしています…${lines ? ` ${fmt(lines)} 行` : ''}`,
    'ok': (name, lines, program, ms) =>
      `✓ ${name}: ${program} でファイルの終わりまで一覧にしました (終了コード 0)。${fmt(lines)} 行、${took(ms)}。`,
    'error': (name, message, exit, lines) => `✗ ${name}: ${message} (終了コード ${exit})。${fmt(lines)} 行。`,
    'cut': (name, track, tracks, read, length) =>
      `⚠ 警告: ${name} はトラック ${track}/${tracks} の途中で終わっています（データ ${fmt(length)} バイトのうち ${fmt(read)} バイトを読みました）。一覧はファイルの終わりで止まります。`,
    'trailing': (name, bytes) => `⚠ 警告: ${name} の最後のトラックの後に ${fmt(bytes)} バイトあります。`,
    'saved-listing': (name, lines) => `${name}: trovink が保存した一覧をそのまま表示しています。${fmt(lines)} 行。`,
    'no-tracks': 'なし',
    'track': (number) => `トラック ${number}`,
    'track-lines': (lines) => `${fmt(lines)} 行`,
    'searching': '検索しています…',
    'found': (n) => `一致した行 ${fmt(n)}`,
    'found-none': '含む行はありません',
    'selected': (i, n) => `一致 ${fmt(i)}/${fmt(n)}`,
    'in-context': (line, i, n) => `${fmt(line)} 行目（一致 ${fmt(i)}/${fmt(n)}）を一覧全体の中で表示`,
    'fatal-wasm':
      'このブラウザーでは一覧に必要な WebAssembly が使えません（または無効になっています）。最新の Chrome、Edge、Firefox、Safari で開くか、プログラム trovink と trovink-utf8 を使ってください。',
    'fatal-worker': (why) =>
      `このブラウザーは、一覧を作るワーカーの起動を拒みました（${why}）。このページのスクリプトとワーカーを許可するか、最新の Chrome、Edge、Firefox、Safari で開いてください。`,
    'fatal-module': (why) =>
      `一覧の WebAssembly が起動しませんでした（${why}）。ページを再読み込みしてください。直らないときは最新の Chrome、Edge、Firefox、Safari で開いてください。`,
    'stopped': (why) => `一覧が止まりました: ${why}。もう一度ファイルを開いてください。`,
    'read-failed': (name, why) => `✗ ${name} を読めませんでした: ${why}。`,
  },
};

let language = 'en';
let numbers = new Intl.NumberFormat('en');

export const currentLanguage = () => language;

export function setLanguage(lang) {
  language = lang;
  numbers = new Intl.NumberFormat(lang);
}
const fmt = (n) => numbers.format(n);
const took = (ms) => (ms < 1000 ? `${Math.max(1, Math.round(ms))} ms` : `${(ms / 1000).toFixed(2)} s`);

// The text of `key` in the page's language, given the values it shows.
export function t(key, ...values) {
  const s = STRINGS[language][key];
  return typeof s === 'function' ? s(...values) : s;
}

// The language that the user chose before, else the browser's first.
export function startingLanguage() {
  try {
    const kept = localStorage.getItem('trovink-language');
    if (kept in STRINGS) return kept;
  } catch {
    // No storage (a file:// page in some browsers): the browser's language.
  }
  const wanted = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || 'en'];
  for (const tag of wanted) {
    const base = String(tag).toLowerCase().split('-')[0];
    if (base in STRINGS) return base;
  }
  return 'en';
}

export function keepLanguage(lang) {
  try {
    localStorage.setItem('trovink-language', lang);
  } catch {
    // Not kept: the next visit starts from the browser's language.
  }
}
