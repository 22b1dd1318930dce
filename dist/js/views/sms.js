// SMS: inbox, sent box, writing a message, and the SMS settings (limits, receive fix, web hook).

import { api } from '../api.js';
import { t } from '../i18n.js';
import { h, section, statusLine, show, busy, toggle, field, report, uid, confirmAction, utf8Length } from '../ui.js';

const MAX_CONTENT_BYTES = 1023;
const MAX_RECIPIENT_BYTES = 63;

// Example body templates for the services people use most; the user edits them.
const PLATFORMS = {
  pushplus: '{"token":"YOUR_TOKEN","title":"SMS from #{sender}","content":"#{content}\\n#{time}"}',
  serverchan: '{"title":"SMS from #{sender}","desp":"#{content}\\n\\n#{time}"}',
  dingtalk: '{"msgtype":"text","text":{"content":"SMS from #{sender} at #{time}: #{content}"}}',
  feishu: '{"msg_type":"text","content":{"text":"SMS from #{sender} at #{time}: #{content}"}}',
  wecom: '{"msgtype":"text","text":{"content":"SMS from #{sender} at #{time}: #{content}"}}',
  bark: '{"title":"#{sender}","body":"#{content}"}',
  custom: '{"sender":"#{sender}","content":"#{content}","time":"#{time}"}',
};

let lastTab = 'inbox';

function tabs(panels, onShow) {
  const list = h('div', { role: 'tablist', class: 'tabs', 'aria-label': t('sms.tabs') });
  const buttons = panels.map(({ id, label, panel }) => {
    const tab = h('button', { type: 'button', role: 'tab', id: `tab-${id}`, 'aria-controls': `panel-${id}`, text: label });
    panel.id = `panel-${id}`;
    panel.setAttribute('role', 'tabpanel');
    panel.setAttribute('aria-labelledby', tab.id);
    tab.addEventListener('click', () => select(id, true));
    return tab;
  });
  list.append(...buttons);
  function select(id, focus) {
    panels.forEach((p, i) => {
      const on = p.id === id;
      buttons[i].setAttribute('aria-selected', String(on));
      buttons[i].tabIndex = on ? 0 : -1;
      p.panel.hidden = !on;
      if (on && focus) buttons[i].focus();
    });
    onShow(id);
  }
  list.addEventListener('keydown', (e) => {
    const i = buttons.indexOf(document.activeElement);
    if (i < 0) return;
    const step = { ArrowRight: 1, ArrowLeft: -1 }[e.key];
    if (!step) return;
    e.preventDefault();
    select(panels[(i + step + panels.length) % panels.length].id, true);
  });
  return { list, select };
}

function countText(n) {
  return n === 1 ? t('sms.count1') : t('sms.count', { n });
}

function sentTime(seconds) {
  if (typeof seconds !== 'number') return '';
  const d = new Date(seconds * 1000);
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
}

export function mount(root) {
  let alive = true;

  // Inbox
  const inboxList = h('ul', { class: 'messages', id: 'inbox-list' });
  const inboxState = statusLine();
  const inboxCount = h('p', { class: 'hint' });
  const inboxRefresh = h('button', { type: 'button', text: t('common.refresh') });
  const inboxPanel = h('div', {}, h('div', { class: 'actions' }, inboxRefresh, inboxCount), inboxState, inboxList);

  // Sent
  const sentList = h('ul', { class: 'messages', id: 'sent-list' });
  const sentState = statusLine();
  const sentCount = h('p', { class: 'hint' });
  const sentRefresh = h('button', { type: 'button', text: t('common.refresh') });
  const sentPanel = h('div', {}, h('div', { class: 'actions' }, sentRefresh, sentCount), sentState, sentList);

  // Compose
  const recipient = h('input', { type: 'tel', name: 'recipient', autocomplete: 'off', id: 'sms-recipient' });
  const content = h('textarea', { name: 'content', rows: 5, id: 'sms-content' });
  const counter = h('p', { class: 'hint', 'aria-live': 'polite' });
  const composeState = statusLine();
  const composeForm = h('form', { id: 'compose', noValidate: true },
    field(t('sms.recipient'), recipient).wrap, field(t('sms.content'), content).wrap, counter,
    h('div', { class: 'actions' }, h('button', { type: 'submit', class: 'primary', text: t('sms.send') })),
    composeState);
  const composePanel = h('div', {}, composeForm);

  // Settings
  const maxCount = h('input', { type: 'number', min: 10, max: 150, step: 1, inputMode: 'numeric' });
  const maxSent = h('input', { type: 'number', min: 1, max: 50, step: 1, inputMode: 'numeric' });
  const limitsState = statusLine();
  const limitsForm = h('form', { noValidate: true }, field(t('sms.maxCount'), maxCount).wrap, field(t('sms.maxSent'), maxSent).wrap,
    h('div', { class: 'actions' }, h('button', { type: 'submit', text: t('common.save') })), limitsState);
  const limitsCard = section(t('sms.limits'), limitsForm);

  const fix = toggle(t('sms.fixSwitch'));
  const fixState = statusLine();
  const fixCard = section(t('sms.fix'), h('p', { class: 'hint', text: t('sms.fixNote') }), fix.wrap, fixState);

  const hookOn = toggle(t('sms.hookEnabled'));
  const platform = h('select', {}, Object.keys(PLATFORMS).map((p) => h('option', { value: p, text: p })));
  const url = h('input', { type: 'url', autocomplete: 'off', spellcheck: false });
  const body = h('textarea', { rows: 5, spellcheck: false, class: 'mono' });
  const headers = h('textarea', { rows: 3, spellcheck: false, class: 'mono' });
  const exampleButton = h('button', { type: 'button', class: 'small', text: t('sms.example') });
  const testButton = h('button', { type: 'button', text: t('sms.test') });
  const hookState = statusLine();
  const hookForm = h('form', { noValidate: true }, hookOn.wrap, field(t('sms.platform'), platform).wrap, field(t('sms.url'), url).wrap,
    field(t('sms.body'), body, t('sms.placeholders')).wrap, h('div', { class: 'actions' }, exampleButton),
    field(t('sms.headers'), headers, t('sms.headersNote')).wrap,
    h('div', { class: 'actions' }, h('button', { type: 'submit', class: 'primary', text: t('common.save') }), testButton),
    h('p', { class: 'hint', text: t('sms.testNote') }), hookState);
  const hookCard = section(t('sms.hook'), hookForm);
  const settingsPanel = h('div', { class: 'grid' }, limitsCard, fixCard, hookCard);

  const loaded = {};
  const tabBar = tabs([
    { id: 'inbox', label: t('sms.inbox'), panel: inboxPanel },
    { id: 'sent', label: t('sms.sent'), panel: sentPanel },
    { id: 'compose', label: t('sms.compose'), panel: composePanel },
    { id: 'settings', label: t('sms.settings'), panel: settingsPanel },
  ], (id) => {
    lastTab = id;
    if (loaded[id]) return;
    loaded[id] = true;
    if (id === 'inbox') busy(inboxPanel, loadInbox);
    if (id === 'sent') busy(sentPanel, loadSent);
    if (id === 'settings') busy(settingsPanel, loadSettings);
  });
  root.append(h('h2', { tabindex: -1, text: t('sms.title') }), tabBar.list, inboxPanel, sentPanel, composePanel, settingsPanel);

  async function deleteMessage(path, line, reload, panel) {
    if (!(await confirmAction(t('sms.confirmDelete'), t('common.delete')))) return;
    await busy(panel, async () => {
      report(line, '', '');
      const result = await api(path, { method: 'DELETE' });
      if (!alive) return;
      if (result.ok) await reload();
      if (alive) show(line, result);
    });
  }

  function messageItem({ who, whoLabel, time, text, status, deleteLabel, onDelete, onReply }) {
    const actions = [];
    if (onReply) actions.push(h('button', { type: 'button', class: 'small', text: t('sms.reply'), on: { click: onReply } }));
    actions.push(h('button', { type: 'button', class: 'small danger', text: t('common.delete'),
      'aria-label': deleteLabel, on: { click: onDelete } }));
    return h('li', { class: 'message' },
      h('div', { class: 'meta' },
        h('span', { class: 'who' }, h('span', { class: 'sr-only', text: `${whoLabel}: ` }), h('bdi', { text: who })),
        h('time', { text: time }), status ? h('span', { class: 'badge', text: status }) : null),
      h('p', { class: 'content', text }),
      h('div', { class: 'actions' }, actions));
  }

  async function loadInbox() {
    const result = await api('sms');
    if (!alive) return;
    if (!result.ok || !Array.isArray(result.data)) { show(inboxState, result); return; }
    const messages = result.data;
    inboxCount.textContent = countText(messages.length);
    inboxList.replaceChildren(...(messages.length ? messages.map((m) => messageItem({
      who: m.sender, whoLabel: t('sms.from'), time: String(m.timestamp || '').replace('T', ' '), text: m.content,
      deleteLabel: t('sms.deleteFrom', { who: m.sender }),
      onDelete: () => deleteMessage(`sms/${encodeURIComponent(m.id)}`, inboxState, loadInbox, inboxPanel),
      onReply: () => { recipient.value = m.sender; updateCounter(); tabBar.select('compose', true); },
    })) : [h('li', { class: 'empty', text: t('sms.empty') })]));
  }

  async function loadSent() {
    const result = await api('sms/sent');
    if (!alive) return;
    if (!result.ok || !Array.isArray(result.data)) { show(sentState, result); return; }
    const messages = result.data;
    sentCount.textContent = countText(messages.length);
    sentList.replaceChildren(...(messages.length ? messages.map((m) => messageItem({
      who: m.recipient, whoLabel: t('sms.to'), time: sentTime(m.timestamp), text: m.content, status: m.status,
      deleteLabel: t('sms.deleteTo', { who: m.recipient }),
      onDelete: () => deleteMessage(`sms/sent/${encodeURIComponent(m.id)}`, sentState, loadSent, sentPanel),
    })) : [h('li', { class: 'empty', text: t('sms.empty') })]));
  }

  async function loadSettings() {
    const [limits, fixed, hook] = [await api('sms/config'), await api('sms/fix'), await api('sms/webhook')];
    if (!alive) return;
    if (limits.ok && limits.data) {
      maxCount.value = limits.data.max_count;
      maxSent.value = limits.data.max_sent_count;
    } else show(limitsState, limits);
    if (fixed.ok && fixed.data) fix.input.checked = fixed.data.enabled === true;
    else show(fixState, fixed);
    if (hook.ok && hook.data) {
      const d = hook.data;
      hookOn.input.checked = d.enabled === true;
      if (d.platform && !(d.platform in PLATFORMS)) platform.append(h('option', { value: d.platform, text: d.platform }));
      platform.value = d.platform || 'pushplus';
      url.value = d.url || '';
      body.value = d.body || '';
      headers.value = d.headers || '';
    } else show(hookState, hook);
  }

  function updateCounter() {
    counter.textContent = t('sms.bytes', { used: utf8Length(content.value), max: MAX_CONTENT_BYTES });
    counter.className = utf8Length(content.value) > MAX_CONTENT_BYTES ? 'hint over' : 'hint';
  }
  content.addEventListener('input', updateCounter);
  updateCounter();

  composeForm.addEventListener('submit', (e) => {
    e.preventDefault();
    const to = recipient.value.trim();
    const text = content.value;
    if (!to || !text) { report(composeState, 'bad', t('sms.needBoth')); return; }
    if (utf8Length(to) > MAX_RECIPIENT_BYTES) {
      report(composeState, 'bad', t('sms.recipientTooLong', { max: MAX_RECIPIENT_BYTES })); return;
    }
    if (utf8Length(text) > MAX_CONTENT_BYTES) {
      report(composeState, 'bad', t('sms.tooLong', { max: MAX_CONTENT_BYTES })); return;
    }
    busy(composePanel, async () => {
      report(composeState, '', t('common.loading'));
      const result = await api('sms/send', { method: 'POST', body: { recipient: to, content: text } });
      if (!alive) return;
      if (show(composeState, result)) {
        content.value = '';
        updateCounter();
        loaded.sent = false;
      }
    });
  });

  inboxRefresh.addEventListener('click', () => { report(inboxState, '', ''); busy(inboxPanel, loadInbox); });
  sentRefresh.addEventListener('click', () => { report(sentState, '', ''); busy(sentPanel, loadSent); });

  limitsForm.addEventListener('submit', (e) => {
    e.preventDefault();
    busy(limitsCard, async () => {
      const result = await api('sms/config', { method: 'POST',
        body: { max_count: Number(maxCount.value), max_sent_count: Number(maxSent.value) } });
      if (alive) show(limitsState, result);
    });
  });

  fix.input.addEventListener('change', () => {
    const wanted = fix.input.checked;
    busy(fixCard, async () => {
      const result = await api('sms/fix', { method: 'POST', body: { enabled: wanted } });
      if (alive && !show(fixState, result)) fix.input.checked = !wanted;
    });
  });

  exampleButton.addEventListener('click', () => {
    body.value = PLATFORMS[platform.value] || PLATFORMS.custom;
    body.focus();
  });

  hookForm.addEventListener('submit', (e) => {
    e.preventDefault();
    busy(hookCard, async () => {
      const result = await api('sms/webhook', { method: 'POST', body: {
        enabled: hookOn.input.checked, platform: platform.value, url: url.value.trim(),
        body: body.value, headers: headers.value } });
      if (alive) show(hookState, result);
    });
  });

  testButton.addEventListener('click', () => busy(hookCard, async () => {
    const result = await api('sms/webhook/test', { method: 'POST' });
    if (alive) show(hookState, result);
  }));

  tabBar.select(lastTab, false);
  return () => { alive = false; };
}
