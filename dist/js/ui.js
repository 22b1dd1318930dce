// Small DOM helpers. Everything that ends up on the page goes through text nodes or
// textContent; no markup is ever built from strings.

import { t } from './i18n.js';

const PROPERTY_KEYS = new Set(['type', 'value', 'checked', 'disabled', 'name', 'min', 'max',
  'step', 'placeholder', 'required', 'rows', 'maxLength', 'accept', 'autocomplete', 'inputMode',
  'tabIndex', 'hidden', 'selected', 'spellcheck', 'noValidate']);

function append(el, child) {
  if (child === null || child === undefined || child === false) return;
  if (Array.isArray(child)) { child.forEach((c) => append(el, c)); return; }
  el.append(child instanceof Node ? child : document.createTextNode(String(child)));
}

// h('button', { class: 'primary', on: { click }, text: 'Save' }, ...children)
export function h(tag, props = {}, ...children) {
  const el = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (value === undefined || value === null) continue;
    if (key === 'class') el.className = value;
    else if (key === 'text') el.textContent = value;
    else if (key === 'on') for (const [ev, fn] of Object.entries(value)) el.addEventListener(ev, fn);
    else if (key === 'data') for (const [k, v] of Object.entries(value)) el.dataset[k] = v;
    else if (PROPERTY_KEYS.has(key)) el[key] = value;
    else el.setAttribute(key, value === true ? '' : String(value));
  }
  append(el, children);
  return el;
}

const SVG_NS = 'http://www.w3.org/2000/svg';
export function svg(tag, attrs = {}) {
  const el = document.createElementNS(SVG_NS, tag);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
  return el;
}

let idCounter = 0;
export function uid(prefix) {
  idCounter += 1;
  return `${prefix}-${idCounter}`;
}

// A labelled form control: returns { wrap, input }.
export function field(labelText, input, hint) {
  if (!input.id) input.id = uid('f');
  const parts = [h('label', { for: input.id, text: labelText }), input];
  if (hint) {
    const hintEl = h('p', { class: 'hint', id: uid('hint'), text: hint });
    input.setAttribute('aria-describedby', hintEl.id);
    parts.push(hintEl);
  }
  return { wrap: h('div', { class: 'field' }, parts), input };
}

// A checkbox shown as a switch, label to its right.
export function toggle(labelText, checked = false) {
  const input = h('input', { type: 'checkbox', role: 'switch', checked, id: uid('sw') });
  const wrap = h('div', { class: 'toggle' }, input, h('label', { for: input.id, text: labelText }));
  return { wrap, input };
}

// A line that reports the outcome of an action; polite for screen readers.
export function statusLine() {
  return h('p', { class: 'status', role: 'status', 'aria-live': 'polite' });
}

export function report(line, kind, message) {
  line.textContent = message || '';
  line.className = 'status' + (kind ? ' ' + kind : '');
}

// Reports an API result on a status line; returns result.ok.
export function show(line, result, fallbackOk) {
  report(line, result.ok ? 'ok' : 'bad', result.message || (result.ok ? fallbackOk || t('common.done') : ''));
  return result.ok;
}

export function section(titleText, ...children) {
  const title = h('h3', { text: titleText, id: uid('sec') });
  return h('section', { class: 'card', 'aria-labelledby': title.id }, title, children);
}

// Key/value list. rows: [[label, key]]; returns { el, set(key, text) }.
export function kvList(rows) {
  const cells = {};
  const el = h('dl', { class: 'kv' }, rows.map(([label, key]) => {
    cells[key] = h('dd', { text: t('common.none') });
    return h('div', {}, h('dt', { text: label }), cells[key]);
  }));
  return {
    el,
    set(key, value) {
      const cell = cells[key];
      if (!cell) return;
      if (value instanceof Node) cell.replaceChildren(value);
      else cell.textContent = value === '' || value === null || value === undefined ? t('common.none') : String(value);
    },
  };
}

// Runs fn with every control inside scope disabled and scope marked busy; puts them back after.
export async function busy(scope, fn) {
  const controls = [...scope.querySelectorAll('button, input, select, textarea')];
  const before = controls.map((c) => c.disabled);
  controls.forEach((c) => { c.disabled = true; });
  const depth = Number(scope.dataset.busyDepth || 0) + 1;
  scope.dataset.busyDepth = String(depth);
  scope.setAttribute('aria-busy', 'true');
  try {
    return await fn();
  } finally {
    controls.forEach((c, i) => { c.disabled = before[i]; });
    const left = Number(scope.dataset.busyDepth) - 1;
    scope.dataset.busyDepth = String(left);
    if (left <= 0) scope.removeAttribute('aria-busy');
  }
}

// Asks a yes/no question in a modal dialog; resolves true when confirmed.
export function confirmAction(question, confirmText) {
  const dialog = document.getElementById('confirm');
  dialog.querySelector('.question').textContent = question;
  dialog.querySelector('[value=ok]').textContent = confirmText || t('common.ok');
  dialog.querySelector('[value=cancel]').textContent = t('common.cancel');
  dialog.returnValue = '';
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue === 'ok'), { once: true });
    dialog.showModal();
    dialog.querySelector('[value=cancel]').focus();
  });
}

export function utf8Length(s) {
  return new TextEncoder().encode(s).length;
}

export function formatBytes(n) {
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let value = Number(n) || 0;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) { value /= 1024; unit += 1; }
  return `${value.toFixed(unit ? 1 : 0)} ${units[unit]}`;
}

export function clockText(date = new Date()) {
  const p = (n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${p(date.getMonth() + 1)}-${p(date.getDate())} ` +
    `${p(date.getHours())}:${p(date.getMinutes())}:${p(date.getSeconds())}`;
}
