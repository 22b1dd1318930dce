// Dashboard: the device's snapshot, refreshed while the view is open. The next request starts
// only after the previous answer, so a slow device never gets a pile of requests.

import { api } from '../api.js';
import { t } from '../i18n.js';
import { h, svg, kvList, section, report, statusLine, clockText } from '../ui.js';

const POLL_MS = 3000;
const TRAFFIC_EVERY = 5;          // traffic totals on every fifth refresh
const HISTORY_MINUTES = 10;

// Signal samples survive leaving and re-entering the view (not a page reload).
const history = [];               // { at: ms, pct: number }

export function signalPercent(text) {
  const m = /^\s*(\d{1,3})\s*%/.exec(text || '');
  return m ? Math.min(100, Number(m[1])) : null;
}

function bars(pct) {
  const lit = pct === null ? 0 : Math.ceil(pct / 20);
  return h('span', { class: 'bars', role: 'img',
    'aria-label': pct === null ? 'N/A' : `${pct}%`, data: { lit: String(lit) } },
  [1, 2, 3, 4, 5].map((i) => h('span', { class: i <= lit ? 'on' : '' })));
}

function sparkline() {
  const width = 300;
  const height = 60;
  const chart = svg('svg', { viewBox: `0 0 ${width} ${height}`, class: 'spark', 'aria-hidden': 'true',
    preserveAspectRatio: 'none' });
  // The time axis runs from the oldest sample kept (at most HISTORY_MINUTES ago, at least a
  // minute) to the newest, so a young history still fills the chart.
  const newest = history.length ? history[history.length - 1].at : Date.now();
  const span = Math.max(60000, history.length ? newest - history[0].at : 0);
  const points = history.map(({ at, pct }) =>
    `${(((at - (newest - span)) / span) * width).toFixed(1)},${(height - 2 - (pct / 100) * (height - 4)).toFixed(1)}`);
  chart.append(svg('line', { x1: 0, x2: width, y1: height - 2, y2: height - 2, class: 'axis' }));
  if (points.length) chart.append(svg('polyline', { points: points.join(' '), class: 'trace' }));
  return chart;
}

function remember(pct) {
  const now = Date.now();
  if (pct !== null) history.push({ at: now, pct });
  while (history.length && history[0].at < now - HISTORY_MINUTES * 60000) history.shift();
}

function uptimeText(seconds) {
  if (typeof seconds !== 'number' || seconds < 0) return 'N/A';
  const s = Math.floor(seconds);
  const d = Math.floor(s / 86400);
  const hrs = Math.floor((s % 86400) / 3600);
  const m = Math.floor((s % 3600) / 60);
  return d ? t('dash.days', { d, h: hrs, m }) : t('dash.hours', { h: hrs, m });
}

function rateText(kbps) {
  if (typeof kbps !== 'number') return '';
  return kbps >= 1000 ? `${+(kbps / 1000).toFixed(1)} Mbps` : `${kbps} kbps`;
}

function meter(pct, label) {
  const value = Math.max(0, Math.min(100, Number(pct) || 0));
  return h('span', { class: 'meter', role: 'meter', 'aria-valuemin': 0, 'aria-valuemax': 100,
    'aria-valuenow': value, 'aria-label': label }, h('span', { style: `width:${value}%` }));
}

export function mount(root) {
  const title = h('h2', { tabindex: -1, text: t('dash.title') });
  // The time of the last answer is not announced (it changes every few seconds); failures are.
  const updated = h('p', { class: 'hint' });
  const state = statusLine();

  const signalText = h('p', { class: 'big', id: 'signal-text', text: t('common.loading') });
  const barsHolder = h('span', {}, bars(null));
  const sparkHolder = h('div', { class: 'spark-wrap' }, sparkline());
  const sparkCaption = h('p', { class: 'hint', text: t('dash.history', { min: HISTORY_MINUTES }) });

  const cellular = kvList([
    [t('dash.carrier'), 'carrier'], [t('dash.netType'), 'network_type'], [t('dash.band'), 'network_band'],
    [t('dash.prefMode'), 'select_network_mode'], [t('dash.simSlot'), 'sim_slot'],
    [t('dash.airplane'), 'airplane_mode'], [t('dash.qci'), 'qci'], [t('dash.rates'), 'rates'],
  ]);
  const sim = kvList([['IMEI', 'imei'], ['ICCID', 'iccid'], ['IMSI', 'imsi']]);
  const dev = kvList([
    [t('dash.hostname'), 'hostname'], [t('dash.system'), 'system'], [t('dash.serial'), 'serial'],
    [t('dash.uptime'), 'uptime'], [t('dash.cpu'), 'cpu'], [t('dash.memory'), 'memory'],
    [t('dash.temp'), 'temp'],
  ]);
  const battery = kvList([
    [t('dash.capacity'), 'capacity'], [t('dash.powerStatus'), 'power_status'], [t('dash.health'), 'battery_health'],
  ]);
  const hotspot = kvList([[t('dash.ssid'), 'ssid']]);
  const traffic = kvList([[t('dash.rx'), 'rx'], [t('dash.tx'), 'tx'], [t('dash.total'), 'total']]);
  const trafficState = statusLine();

  const signalCard = section(t('dash.signal'),
    h('div', { class: 'signal' }, barsHolder, signalText), sparkHolder, sparkCaption);
  signalCard.id = 'card-signal';
  const cards = [
    signalCard,
    section(t('dash.cellular'), cellular.el),
    section(t('dash.sim'), sim.el),
    section(t('dash.hotspot'), hotspot.el),
    section(t('dash.battery'), battery.el),
    section(t('dash.device'), dev.el),
    section(t('dash.traffic'), traffic.el, trafficState),
  ];
  const grid = h('div', { class: 'grid', 'aria-busy': 'true' }, cards);
  root.append(title, updated, state, grid);

  let alive = true;
  let timer = null;
  let round = 0;
  let lastGood = null;
  const controller = new AbortController();

  function render(info) {
    const pct = signalPercent(info.signal_strength);
    remember(pct);
    signalText.textContent = info.signal_strength ?? 'N/A';
    barsHolder.replaceChildren(bars(pct));
    sparkHolder.replaceChildren(sparkline());
    if (history.length < 2) sparkCaption.textContent = t('dash.historyEmpty');
    else sparkCaption.textContent = t('dash.history', { min: HISTORY_MINUTES });

    for (const key of ['carrier', 'network_type', 'network_band', 'select_network_mode', 'sim_slot', 'qci'])
      cellular.set(key, info[key]);
    cellular.set('airplane_mode', info.airplane_mode ? t('common.on') : t('common.off'));
    cellular.set('rates', `${rateText(info.downlink_rate)} / ${rateText(info.uplink_rate)}`);
    for (const key of ['imei', 'iccid', 'imsi']) sim.set(key, info[key]);
    hotspot.set('ssid', info.ssid);
    dev.set('hostname', info.hostname);
    dev.set('system', [info.sysname, info.release, info.machine].filter(Boolean).join(' '));
    dev.set('serial', info.serial);
    dev.set('uptime', uptimeText(info.uptime));
    dev.set('cpu', typeof info.cpu_usage === 'number' ? `${info.cpu_usage.toFixed(1)} %` : '');
    dev.set('memory', t('dash.memText', { free: info.free_ram, total: info.total_ram, cached: info.cached_ram }));
    dev.set('temp', typeof info.thermal_temp === 'number' && info.thermal_temp >= 0
      ? `${info.thermal_temp.toFixed(1)} °C` : 'N/A');
    battery.set('capacity', h('span', { class: 'with-meter' },
      meter(info.battery_capacity, t('dash.capacity')), ` ${info.battery_capacity} %`));
    battery.set('power_status', info.power_status);
    battery.set('battery_health', info.battery_health);
  }

  async function refreshTraffic() {
    const result = await api('get/Total', { signal: controller.signal });
    if (!alive) return;
    if (result.ok && result.data) {
      for (const key of ['rx', 'tx', 'total']) traffic.set(key, result.data[key]);
      report(trafficState, '', '');
    } else {
      report(trafficState, 'bad', result.message);
    }
  }

  async function poll() {
    timer = null;
    if (!alive) return;
    if (!document.hidden) {
      const result = await api('info', { signal: controller.signal });
      if (!alive) return;
      if (result.ok && result.data) {
        lastGood = new Date();
        render(result.data);
        updated.textContent = t('dash.updated', { time: clockText(lastGood).slice(11) });
        if (state.textContent) report(state, '', '');
      } else {
        if (lastGood) updated.textContent = t('dash.stale', { time: clockText(lastGood).slice(11) });
        if (state.textContent !== result.message) report(state, 'bad', result.message);
      }
      if (round % TRAFFIC_EVERY === 0) await refreshTraffic();
      if (!alive) return;
      round += 1;
      grid.removeAttribute('aria-busy');
    }
    timer = setTimeout(poll, POLL_MS);
  }

  poll();
  return () => {
    alive = false;
    controller.abort();
    if (timer) clearTimeout(timer);
  };
}
