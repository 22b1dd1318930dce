// Start-up, navigation between views and the language switch.

import { t, setLang, currentLang } from './i18n.js';
import { h } from './ui.js';
import * as dashboard from './views/dashboard.js';
import * as network from './views/network.js';
import * as radio from './views/radio.js';
import * as sms from './views/sms.js';
import * as device from './views/device.js';
import * as consoleView from './views/console.js';

const VIEWS = [
  { id: 'dashboard', label: 'nav.dashboard', view: dashboard },
  { id: 'network', label: 'nav.network', view: network },
  { id: 'radio', label: 'nav.radio', view: radio },
  { id: 'sms', label: 'nav.sms', view: sms },
  { id: 'device', label: 'nav.device', view: device },
  { id: 'console', label: 'nav.console', view: consoleView },
];

const main = document.getElementById('view');
const navList = document.querySelector('#nav ul');
const langButton = document.getElementById('lang');
let mounted = null;   // { id, cleanup }

function routeId() {
  const match = /^#\/([a-z]+)/.exec(location.hash);
  const id = match ? match[1] : 'dashboard';
  return VIEWS.some((v) => v.id === id) ? id : 'dashboard';
}

function renderChrome() {
  document.getElementById('skip').textContent = t('app.skip');
  document.getElementById('nav').setAttribute('aria-label', t('nav.label'));
  langButton.textContent = t('app.langButton');
  langButton.setAttribute('aria-label', t('app.langLabel'));
  langButton.setAttribute('lang', currentLang() === 'zh' ? 'en' : 'zh-CN');
  const active = mounted ? mounted.id : routeId();
  navList.replaceChildren(...VIEWS.map((v) => h('li', {},
    h('a', { href: `#/${v.id}`, text: t(v.label), 'aria-current': v.id === active ? 'page' : null }))));
  // On a narrow screen the row scrolls; keep the current view's link in sight.
  const current = navList.querySelector('[aria-current=page]');
  const nav = navList.parentElement;
  if (current) nav.scrollLeft += current.getBoundingClientRect().left - nav.getBoundingClientRect().left - 16;
}

function mount(id, { focus = false } = {}) {
  if (mounted) mounted.cleanup?.();
  const entry = VIEWS.find((v) => v.id === id);
  main.replaceChildren();
  main.dataset.view = id;
  mounted = { id, cleanup: entry.view.mount(main) };
  document.title = `${t(entry.label)} · cellgate`;
  renderChrome();
  if (focus) main.querySelector('h2')?.focus();
}

window.addEventListener('hashchange', () => {
  if (!/^#\//.test(location.hash) && location.hash !== '') return;
  const id = routeId();
  if (!mounted || mounted.id !== id) mount(id, { focus: true });
});

document.getElementById('skip').addEventListener('click', (e) => {
  e.preventDefault();
  (main.querySelector('h2') || main).focus();
});

langButton.addEventListener('click', () => {
  setLang(currentLang() === 'zh' ? 'en' : 'zh');
  mount(mounted ? mounted.id : routeId());
  langButton.focus();
});

mount(routeId());
