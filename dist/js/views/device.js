// Device: data cap, scheduled reboot, charging, clock, power, software update.

import { api, upload } from '../api.js';
import { t } from '../i18n.js';
import { h, section, statusLine, show, busy, toggle, field, report, uid, confirmAction, kvList, formatBytes, clockText } from '../ui.js';

const MB = 1024 * 1024;
const GB = 1024 * MB;
const UPLOAD_LIMIT = 3 * MB - 16 * 1024;   // the device refuses requests over 3 MiB; leave room for the form
const DAYS_IN_ORDER = [1, 2, 3, 4, 5, 6, 0]; // cron day numbers, Monday first

// Waits for the device to go away and come back after a reboot. Reports on line.
async function waitForComeback(line, isAlive) {
  const started = Date.now();
  let wentDown = false;
  for (;;) {
    if (!isAlive()) return;
    const seconds = Math.round((Date.now() - started) / 1000);
    report(line, '', t('dev.waiting', { s: seconds }));
    await new Promise((r) => setTimeout(r, 3000));
    const result = await api('update/version', { timeout: 4000 });
    if (result.status === 0) {
      wentDown = true;
    } else if (wentDown) {
      const v = result.ok && result.data?.version;
      report(line, 'ok', v ? t('dev.backVersion', { v }) : t('dev.back'));
      return;
    } else if (Date.now() - started > 60000) {
      report(line, 'bad', t('dev.notDown'));
      return;
    }
    if (Date.now() - started > 10 * 60000) {
      report(line, 'bad', t('dev.notBack'));
      return;
    }
  }
}

// Cron day field to a set of day numbers 0..6 (7 counts as Sunday); null when it is not that simple.
export function cronDays(field) {
  if (field === '*') return new Set([0, 1, 2, 3, 4, 5, 6]);
  const days = new Set();
  for (const part of field.split(',')) {
    const m = /^(\d)(?:-(\d))?$/.exec(part);
    if (!m) return null;
    const from = Number(m[1]);
    const to = m[2] === undefined ? from : Number(m[2]);
    if (from > 7 || to > 7 || to < from) return null;
    for (let d = from; d <= to; d += 1) days.add(d % 7);
  }
  return days;
}

function dataCap(isAlive) {
  const counters = h('p', { class: 'hint', text: t('common.loading') });
  const on = toggle(t('dev.capOn'));
  const amount = h('input', { type: 'number', min: 0, step: 'any', inputMode: 'decimal' });
  const unit = h('select', { 'aria-label': t('dev.capLimit') },
    h('option', { value: 'MB', text: 'MB' }), h('option', { value: 'GB', text: 'GB' }));
  unit.value = 'GB';
  const amountField = field(t('dev.capLimit'), amount);
  amountField.wrap.append(unit);
  amountField.wrap.classList.add('with-unit');
  const line = statusLine();
  const reset = h('button', { type: 'button', text: t('dev.capReset') });
  const form = h('form', { noValidate: true }, counters, on.wrap, amountField.wrap,
    h('div', { class: 'actions' }, h('button', { type: 'submit', class: 'primary', text: t('common.save') }), reset), line);
  const card = section(t('dev.cap'), form);

  async function load() {
    const [totals, settings] = [await api('get/Total'), await api('get/set')];
    if (!isAlive()) return;
    if (totals.ok && totals.data) {
      report(counters, '', t('dev.capNow', totals.data));
      counters.className = 'hint';
    } else report(counters, 'bad', totals.message);
    if (settings.ok && settings.data) {
      on.input.checked = settings.data.switch !== 0;
      const much = Number(settings.data.much) || 0;
      if (much && much % GB === 0) { unit.value = 'GB'; amount.value = much / GB; } else if (much) {
        unit.value = 'MB'; amount.value = +(much / MB).toFixed(2);
      }
    } else if (settings.message !== totals.message || totals.ok) show(line, settings);
  }

  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const bytes = Math.round((Number(amount.value) || 0) * (unit.value === 'GB' ? GB : MB));
    if (on.input.checked && bytes <= 0) { report(line, 'bad', t('dev.capNeedLimit')); return; }
    // Both values always go together: a request with only one of them resets the counters.
    busy(card, async () => {
      const result = await api(`set/total?switch=${on.input.checked ? 1 : 0}&much=${Math.max(0, bytes)}`, { method: 'POST' });
      if (isAlive() && show(line, result)) await load();
    });
  });
  reset.addEventListener('click', async () => {
    if (!(await confirmAction(t('dev.capResetConfirm'), t('dev.capReset')))) return;
    busy(card, async () => {
      const result = await api('set/total', { method: 'POST' });
      if (isAlive() && show(line, result)) await load();
    });
  });
  return { card, load };
}

function rebootSchedule(isAlive) {
  const now = h('p', { class: 'hint', text: t('common.loading') });
  const job = h('p', { class: 'hint' });
  const boxes = DAYS_IN_ORDER.map((d) => h('input', { type: 'checkbox', value: String(d), id: uid('day') }));
  const days = h('fieldset', { class: 'days' }, h('legend', { text: t('dev.days') }),
    boxes.map((b) => h('div', { class: 'choice' }, b, h('label', { for: b.id, text: t(`dev.day${b.value}`) }))));
  const time = h('input', { type: 'time', value: '04:00', required: true });
  const line = statusLine();
  const clear = h('button', { type: 'button', text: t('dev.rebootClear') });
  const form = h('form', { noValidate: true }, now, job, days, field(t('dev.time'), time).wrap,
    h('div', { class: 'actions' }, h('button', { type: 'submit', class: 'primary', text: t('dev.rebootSave') }), clear), line);
  const card = section(t('dev.reboot'), form);

  async function load() {
    const result = await api('get/first-reboot');
    if (!isAlive()) return;
    const d = result.data;
    // "success": false with a time only means that no reboot is scheduled.
    if (result.status !== 200 || !d || typeof d.time !== 'string') { report(now, 'bad', result.message); return; }
    now.className = 'hint';
    now.textContent = t('dev.deviceTime', { time: d.time });
    job.textContent = d.success && d.job ? t('dev.rebootJob', { job: d.job }) : t('dev.rebootNone');
    const parts = d.success && typeof d.job === 'string' ? d.job.trim().split(/\s+/) : [];
    if (parts.length >= 5) {
      const picked = cronDays(parts[4]);
      if (picked) boxes.forEach((b) => { b.checked = picked.has(Number(b.value)); });
      if (/^\d{1,2}$/.test(parts[0]) && /^\d{1,2}$/.test(parts[1]))
        time.value = `${parts[1].padStart(2, '0')}:${parts[0].padStart(2, '0')}`;
    }
  }

  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const picked = boxes.filter((b) => b.checked).map((b) => b.value);
    if (!picked.length) { report(line, 'bad', t('dev.needDay')); return; }
    const m = /^(\d{1,2}):(\d{2})/.exec(time.value);
    if (!m) { report(line, 'bad', t('dev.needTime')); return; }
    const day = picked.length === 7 ? '*' : picked.sort().join(',');
    busy(card, async () => {
      const result = await api(`set/reboot?day=${day}&hour=${Number(m[1])}&minute=${Number(m[2])}`, { method: 'POST' });
      if (isAlive() && show(line, result)) await load();
    });
  });
  clear.addEventListener('click', async () => {
    if (!(await confirmAction(t('dev.rebootClearConfirm'), t('dev.rebootClear')))) return;
    busy(card, async () => {
      const result = await api('claen/cron', { method: 'POST' });
      if (isAlive() && show(line, result)) await load();
    });
  });
  return { card, load };
}

function charging(isAlive) {
  const battery = kvList([
    [t('dev.batCapacity'), 'capacity'], [t('dev.batCharging'), 'charging'], [t('dev.batStatus'), 'status'],
    [t('dev.batHealth'), 'health'], [t('dev.batTemp'), 'temperature'], [t('dev.batVoltage'), 'voltage'],
    [t('dev.batCurrent'), 'current'],
  ]);
  const on = toggle(t('dev.chargeOn'));
  const start = h('input', { type: 'number', min: 0, max: 100, step: 1, value: '20', inputMode: 'numeric' });
  const stop = h('input', { type: 'number', min: 0, max: 100, step: 1, value: '80', inputMode: 'numeric' });
  const line = statusLine();
  const now = h('button', { type: 'button', text: t('dev.chargeNow') });
  const halt = h('button', { type: 'button', text: t('dev.chargeStop') });
  const form = h('form', { noValidate: true }, battery.el, on.wrap, field(t('dev.start'), start).wrap, field(t('dev.stop'), stop).wrap,
    h('div', { class: 'actions' }, h('button', { type: 'submit', class: 'primary', text: t('common.save') }), now, halt), line);
  const card = section(t('dev.charge'), form);

  async function load() {
    const result = await api('charge/config');
    if (!isAlive()) return;
    const data = result.data?.Data;
    if (!result.ok || !data || typeof data !== 'object') { show(line, result); return; }
    const b = data.battery || {};
    battery.set('capacity', `${b.capacity} %`);
    battery.set('charging', b.charging ? t('common.yes') : t('common.no'));
    battery.set('status', b.status);
    battery.set('health', b.health);
    battery.set('temperature', typeof b.temperature === 'number' ? `${b.temperature.toFixed(1)} °C` : '');
    battery.set('voltage', typeof b.voltage === 'number' ? `${b.voltage.toFixed(3)} V` : '');
    battery.set('current', typeof b.current === 'number' ? `${b.current.toFixed(3)} A` : '');
    const c = data.config || {};
    on.input.checked = c.enabled === true;
    if (typeof c.startThreshold === 'number') start.value = c.startThreshold;
    if (typeof c.stopThreshold === 'number') stop.value = c.stopThreshold;
  }

  form.addEventListener('submit', (e) => {
    e.preventDefault();
    busy(card, async () => {
      const result = await api('charge/config', { method: 'POST', body: {
        enabled: on.input.checked, startThreshold: Math.trunc(Number(start.value)), stopThreshold: Math.trunc(Number(stop.value)) } });
      if (isAlive() && show(line, result)) await load();
    });
  });
  for (const [button, path] of [[now, 'charge/on'], [halt, 'charge/off']]) {
    button.addEventListener('click', () => busy(card, async () => {
      const result = await api(path, { method: 'POST' });
      if (isAlive() && show(line, result)) await load();
    }));
  }
  return { card, load };
}

function clock(isAlive) {
  const times = kvList([[t('dev.clockDevice'), 'device'], [t('dev.clockBrowser'), 'browser']]);
  const line = statusLine();
  const sync = h('button', { type: 'button', class: 'primary', text: t('dev.ntp') });
  const card = section(t('dev.clock'), times.el, h('div', { class: 'actions' }, sync), line);
  let base = null;   // { shown: ms of the device's wall clock read as UTC, at: local ms when read }
  let ticker = null;

  function tick() {
    times.set('browser', clockText());
    if (base) times.set('device', clockText(new Date(base.shown + Date.now() - base.at)));
  }

  async function load() {
    const result = await api('get/time');
    if (!isAlive()) return;
    const text = result.data?.Data?.datetime;
    const m = typeof text === 'string' && /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/.exec(text);
    if (!result.ok || !m) { base = null; times.set('device', ''); show(line, result); return; }
    // Shown in the device's own time zone: move its wall clock forward locally.
    const wall = new Date(+m[1], m[2] - 1, +m[3], +m[4], +m[5], +m[6]);
    base = { shown: wall.getTime(), at: Date.now() };
    tick();
  }

  sync.addEventListener('click', () => busy(card, async () => {
    const result = await api('set/time', { method: 'POST', timeout: 180000 });
    if (!isAlive()) return;
    show(line, result);
    if (result.ok && result.data?.server) report(line, 'ok', `${result.message} (${result.data.server})`);
    await load();
  }));
  ticker = setInterval(tick, 1000);
  tick();
  return { card, load, stop: () => clearInterval(ticker) };
}

function power(isAlive) {
  const line = statusLine();
  const restart = h('button', { type: 'button', class: 'danger', text: t('dev.restart') });
  const off = h('button', { type: 'button', class: 'danger', text: t('dev.poweroff') });
  const drop = h('button', { type: 'button', text: t('dev.dropCaches') });
  const card = section(t('dev.power'), h('div', { class: 'actions' }, restart, off, drop), line);

  async function act(question, label, path, body, after) {
    if (!(await confirmAction(question, label))) return;
    await busy(card, async () => {
      const result = await api(path, { method: 'POST', body });
      if (isAlive() && show(line, result) && after) await after();
    });
  }
  restart.addEventListener('click', () => act(t('dev.restartConfirm'), t('dev.restart'), 'device_control',
    { action: 'reboot' }, () => waitForComeback(line, isAlive)));
  off.addEventListener('click', () => act(t('dev.poweroffConfirm'), t('dev.poweroff'), 'device_control', { action: 'poweroff' }));
  drop.addEventListener('click', () => act(t('dev.dropConfirm'), t('dev.dropCaches'), 'clear_cache'));
  return { card, load: async () => {} };
}

function update(isAlive) {
  const version = h('p', { class: 'hint', text: t('common.loading') });
  const check = h('button', { type: 'button', text: t('dev.check') });
  const checkResult = h('div', { class: 'update-info' });
  const download = h('button', { type: 'button', text: t('dev.download'), disabled: true });
  let packageUrl = '';
  const file = h('input', { type: 'file', accept: '.zip,application/zip' });
  const send = h('button', { type: 'button', text: t('dev.upload') });
  const bar = h('progress', { max: 1, value: 0, hidden: true, 'aria-label': t('dev.uploadProgress') });
  const extract = h('button', { type: 'button', text: t('dev.extract') });
  const install = h('button', { type: 'button', class: 'danger', text: t('dev.install') });
  const output = h('pre', { class: 'output', hidden: true, 'aria-label': t('dev.output') });
  const line = statusLine();
  const card = section(t('dev.update'), version,
    h('div', { class: 'actions' }, check), checkResult,
    h('h4', { text: t('dev.step1') }), h('div', { class: 'actions' }, download),
    field(t('dev.file'), file).wrap, h('div', { class: 'actions' }, send), bar,
    h('h4', { text: t('dev.step2') }), h('div', { class: 'actions' }, extract),
    h('h4', { text: t('dev.step3') }), h('div', { class: 'actions' }, install), output, line);

  async function load() {
    const result = await api('update/version');
    if (!isAlive()) return;
    if (result.ok && result.data?.version) {
      version.className = 'hint';
      version.textContent = t('dev.version', { v: result.data.version });
    } else report(version, 'bad', result.message);
  }

  check.addEventListener('click', () => busy(card, async () => {
    const result = await api('update/check', { timeout: 120000 });
    if (!isAlive()) return;
    checkResult.replaceChildren();
    if (!show(line, result) || !result.data) return;
    report(line, '', '');
    const d = result.data;
    packageUrl = typeof d.url === 'string' ? d.url : '';
    checkResult.replaceChildren(h('div', {},
      h('p', { text: t('dev.latest', { v: d.latest_version }) }),
      h('p', { class: d.has_update ? 'ok' : '', text: d.has_update ? t('dev.hasUpdate') : t('dev.noUpdate') }),
      d.required ? h('p', { class: 'bad', text: t('dev.required') }) : null,
      d.size ? h('p', { class: 'hint', text: t('dev.size', { size: formatBytes(d.size) }) }) : null,
      d.changelog ? h('pre', { class: 'changelog', text: d.changelog }) : null,
      packageUrl ? h('p', { class: 'hint url', text: packageUrl }) : null));
  }).then(() => { download.disabled = !packageUrl; }));

  download.addEventListener('click', () => busy(card, async () => {
    report(line, '', t('common.loading'));
    const result = await api('update/download', { method: 'POST', body: { url: packageUrl }, timeout: 0 });
    if (isAlive()) show(line, result);
  }).then(() => { download.disabled = !packageUrl; }));

  send.addEventListener('click', () => {
    const chosen = file.files && file.files[0];
    if (!chosen) { report(line, 'bad', t('dev.needFile')); return; }
    if (chosen.size > UPLOAD_LIMIT) { report(line, 'bad', t('dev.fileTooBig')); return; }
    const form = new FormData();
    form.append('file', chosen, chosen.name);
    bar.value = 0;
    bar.hidden = false;
    busy(card, async () => {
      const result = await upload('update/upload', form, (fraction) => { bar.value = fraction; });
      if (!isAlive()) return;
      bar.value = result.ok ? 1 : bar.value;
      show(line, result);
    }).then(() => { download.disabled = !packageUrl; });
  });

  extract.addEventListener('click', () => busy(card, async () => {
    const result = await api('update/extract', { method: 'POST', timeout: 0 });
    if (isAlive()) show(line, result);
  }).then(() => { download.disabled = !packageUrl; }));

  install.addEventListener('click', async () => {
    if (!(await confirmAction(t('dev.installConfirm'), t('dev.install')))) return;
    busy(card, async () => {
      const result = await api('update/install', { method: 'POST', timeout: 0 });
      if (!isAlive()) return;
      const out = result.data && typeof result.data.output === 'string' ? result.data.output : '';
      output.textContent = out;
      output.hidden = !out;
      if (show(line, result)) await waitForComeback(line, isAlive);
      if (isAlive()) await load();
    }).then(() => { download.disabled = !packageUrl; });
  });

  return { card, load };
}

export function mount(root) {
  let alive = true;
  const isAlive = () => alive;
  const parts = [dataCap(isAlive), rebootSchedule(isAlive), charging(isAlive), clock(isAlive), power(isAlive), update(isAlive)];
  root.append(h('h2', { tabindex: -1, text: t('dev.title') }), h('div', { class: 'grid' }, parts.map((p) => p.card)));
  // One after the other: the device answers one request at a time.
  (async () => {
    for (const p of parts) {
      if (!alive) return;
      await busy(p.card, p.load);
    }
  })();
  return () => {
    alive = false;
    parts.forEach((p) => p.stop?.());
  };
}
