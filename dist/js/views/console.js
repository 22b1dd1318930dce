// AT console: one command at a time, the modem's reply shown exactly as it came.

import { api } from '../api.js';
import { t } from '../i18n.js';
import { h, busy, report, statusLine } from '../ui.js';

const HISTORY_KEY = 'cellgate.atHistory';
const HISTORY_MAX = 50;
const QUICK = ['AT+CSQ', 'AT+CFUN?', 'AT+CIMI', 'AT+CCID', 'AT+SPIMEI?', 'AT+CGEQOSRDP'];

// Replies stay while the page is open.
const transcript = [];   // { command, ok, text }

function loadHistory() {
  try {
    const list = JSON.parse(localStorage.getItem(HISTORY_KEY) || '[]');
    return Array.isArray(list) ? list.filter((c) => typeof c === 'string') : [];
  } catch { return []; }
}

function saveHistory(list) {
  try { localStorage.setItem(HISTORY_KEY, JSON.stringify(list.slice(-HISTORY_MAX))); } catch { /* storage off */ }
}

function entry({ command, ok, text }) {
  return h('li', { class: ok ? 'ok' : 'bad' },
    h('div', { class: 'cmd', text: `> ${command}` }),
    h('pre', { class: 'reply', text }));
}

export function mount(root) {
  let alive = true;
  const history = loadHistory();
  let cursor = history.length;

  const input = h('input', { type: 'text', id: 'at-command', autocomplete: 'off', spellcheck: false,
    maxLength: 255, class: 'mono', autocapitalize: 'characters', 'aria-describedby': 'at-hint' });
  const sendButton = h('button', { type: 'submit', class: 'primary', text: t('at.send') });
  const clearButton = h('button', { type: 'button', text: t('at.clear') });
  const line = statusLine();
  const log = h('ol', { class: 'at-log', id: 'at-log', role: 'log', 'aria-label': t('at.log') }, transcript.map(entry));
  const form = h('form', { class: 'at-form', noValidate: true },
    h('label', { for: input.id, text: t('at.command') }),
    h('div', { class: 'at-line' }, input, sendButton),
    h('p', { class: 'hint', id: 'at-hint', text: t('at.hint') }), line);
  const quick = h('div', { class: 'actions', role: 'group', 'aria-label': t('at.quick') },
    QUICK.map((c) => h('button', { type: 'button', class: 'small mono', text: c,
      on: { click: () => { input.value = c; input.focus(); } } })));
  const panel = h('section', { class: 'card console' }, form, quick, log, h('div', { class: 'actions' }, clearButton));
  root.append(h('h2', { tabindex: -1, text: t('at.title') }), panel);

  function add(item) {
    transcript.push(item);
    log.append(entry(item));
    log.lastElementChild.scrollIntoView({ block: 'nearest' });
  }

  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const command = input.value.trim();
    if (!command) return;
    // The device takes the command text as it stands between the quotes of the request, so a
    // quote or backslash would reach the modem mangled.
    if (/["\\]/.test(command)) { report(line, 'bad', t('at.noQuotes')); return; }
    report(line, '', '');
    if (history[history.length - 1] !== command) history.push(command);
    saveHistory(history);
    cursor = history.length;
    busy(form, async () => {
      const result = await api('at', { method: 'POST', body: { command } });
      if (!alive) return;
      const data = result.data;
      // The modem's own refusal still travels as a successful reply; mark it like a failure.
      if (result.ok && data && typeof data.Data === 'string')
        add({ command, ok: !/(^|\n)\s*(\+CM[ES] )?ERROR\b/.test(data.Data), text: data.Data });
      else add({ command, ok: false, text: result.message });
    }).then(() => {
      if (!alive) return;
      input.value = '';
      input.focus();
    });
  });

  input.addEventListener('keydown', (e) => {
    if (e.key === 'ArrowUp' && cursor > 0) {
      cursor -= 1;
      input.value = history[cursor];
      e.preventDefault();
    } else if (e.key === 'ArrowDown' && cursor < history.length) {
      cursor += 1;
      input.value = cursor < history.length ? history[cursor] : '';
      e.preventDefault();
    }
  });

  clearButton.addEventListener('click', () => {
    transcript.length = 0;
    log.replaceChildren();
  });

  return () => { alive = false; };
}
