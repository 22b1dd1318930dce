// Network: radio technology preference, the SIM that carries data, airplane mode, and the cell
// the modem is camped on.

import { api } from '../api.js';
import { t } from '../i18n.js';
import { h, section, statusLine, show, busy, toggle, field, kvList, uid, report } from '../ui.js';

const MODES = ['lte_only', 'nr_5g_only', 'nr_5g_lte_auto', 'nsa_only'];
// What the device reports as the current preference, for each mode it can be set to.
const MODE_OF_PREFERENCE = {
  'LTE only': 'lte_only', 'NR 5G only': 'nr_5g_only', 'NR 5G/LTE auto': 'nr_5g_lte_auto', 'NSA only': 'nsa_only',
};

function radioGroup(name, legend, options, checkedValue) {
  const inputs = options.map(([value, label]) => {
    const input = h('input', { type: 'radio', name, value, id: uid(name), checked: value === checkedValue });
    return { input, row: h('div', { class: 'choice' }, input, h('label', { for: input.id, text: label })) };
  });
  const fieldset = h('fieldset', {}, h('legend', { text: legend }), inputs.map((i) => i.row));
  return {
    el: fieldset,
    get value() { return inputs.find((i) => i.input.checked)?.input.value || ''; },
    set value(v) { inputs.forEach((i) => { i.input.checked = i.input.value === v; }); },
  };
}

function fixed(n) {
  return typeof n === 'number' ? n.toFixed(2) : '';
}

export function mount(root) {
  const groupName = uid('mode');

  // Network mode
  const modeNow = h('p', { class: 'hint', text: t('common.loading') });
  const modes = radioGroup(groupName, t('net.mode'), MODES.map((m) => [m, t(`net.${m}`)]), '');
  const modeSlot = h('select', {},
    h('option', { value: '', text: t('net.modeSlotData') }),
    h('option', { value: 'slot1', text: t('net.slot1') }),
    h('option', { value: 'slot2', text: t('net.slot2') }));
  const modeState = statusLine();
  const modeApply = h('button', { type: 'submit', class: 'primary', text: t('net.apply') });
  const modeForm = h('form', { noValidate: true }, modeNow, modes.el, field(t('net.modeSlot'), modeSlot).wrap,
    h('div', { class: 'actions' }, modeApply), modeState);
  const modeCard = section(t('net.mode'), modeForm);

  // SIM slot
  const simNow = h('p', { class: 'hint', text: t('common.loading') });
  const slots = radioGroup(uid('slot'), t('net.sim'), [['slot1', t('net.slot1')], ['slot2', t('net.slot2')]], '');
  const simState = statusLine();
  const simForm = h('form', { noValidate: true }, simNow, slots.el, h('p', { class: 'hint', text: t('net.switchNote') }),
    h('div', { class: 'actions' }, h('button', { type: 'submit', class: 'primary', text: t('net.switch') })), simState);
  const simCard = section(t('net.sim'), simForm);

  // Airplane mode
  const airplane = toggle(t('net.airplane'));
  const airState = statusLine();
  const airCard = section(t('net.airplane'), airplane.wrap, h('p', { class: 'hint', text: t('net.airplaneNote') }), airState);

  // Serving cell
  const cell = kvList([
    [t('net.type'), 'network_type'], [t('net.band'), 'band'], [t('cell.arfcn'), 'arfcn'], [t('cell.pci'), 'pci'],
    [t('cell.rsrp'), 'rsrp'], [t('cell.rsrq'), 'rsrq'], [t('cell.sinr'), 'sinr'],
  ]);
  const cellState = statusLine();
  const cellRefresh = h('button', { type: 'button', text: t('common.refresh') });
  const cellCard = section(t('net.serving'), cell.el, h('div', { class: 'actions' }, cellRefresh), cellState);

  root.append(h('h2', { tabindex: -1, text: t('net.title') }), h('div', { class: 'grid' }, modeCard, simCard, airCard, cellCard));

  let alive = true;
  let infoLoaded = false;

  async function loadInfo() {
    const result = await api('info');
    if (!alive) return;
    if (!result.ok || !result.data) {
      report(modeNow, 'bad', result.message);
      report(simNow, 'bad', result.message);
      report(airState, 'bad', result.message);
      return;
    }
    const info = result.data;
    infoLoaded = true;
    modeNow.className = 'hint';
    simNow.className = 'hint';
    modeNow.textContent = t('net.current', { mode: `${info.select_network_mode} (${info.sim_slot})` });
    modes.value = MODE_OF_PREFERENCE[info.select_network_mode] || '';
    simNow.textContent = t('net.simCurrent', { slot: info.sim_slot });
    slots.value = info.sim_slot;
    airplane.input.checked = info.airplane_mode === true;
  }

  async function loadCell() {
    const result = await api('current_band');
    if (!alive) return;
    if (show(cellState, result) && result.data?.Data) {
      const c = result.data.Data;
      report(cellState, '', '');
      cell.set('network_type', c.network_type);
      cell.set('band', c.band);
      cell.set('arfcn', c.arfcn);
      cell.set('pci', c.pci);
      cell.set('rsrp', fixed(c.rsrp));
      cell.set('rsrq', fixed(c.rsrq));
      cell.set('sinr', fixed(c.sinr));
    }
  }

  modeForm.addEventListener('submit', (e) => {
    e.preventDefault();
    const mode = modes.value;
    if (!mode) return;
    const body = { mode };
    if (modeSlot.value) body.slot = modeSlot.value;
    busy(modeCard, async () => {
      const result = await api('set_network', { method: 'POST', body });
      if (alive && show(modeState, result)) await loadInfo();
    });
  });

  simForm.addEventListener('submit', (e) => {
    e.preventDefault();
    const slot = slots.value;
    if (!slot) return;
    busy(simCard, async () => {
      const result = await api('switch', { method: 'POST', body: { slot } });
      if (alive && show(simState, result)) await loadInfo();
    });
  });

  airplane.input.addEventListener('change', () => {
    const wanted = airplane.input.checked;
    busy(airCard, async () => {
      const result = await api('airplane_mode', { method: 'POST', body: { enabled: wanted } });
      if (!alive) return;
      if (!show(airState, result)) airplane.input.checked = !wanted;
    });
  });

  cellRefresh.addEventListener('click', () => busy(cellCard, loadCell));

  // One request at a time: the device answers them one after the other anyway.
  busy(root, async () => {
    await loadInfo();
    await loadCell();
  }).then(() => {
    // Until the current state is known, the switch could only guess.
    airplane.input.disabled = !infoLoaded;
  });

  return () => { alive = false; };
}
