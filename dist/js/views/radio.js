// Radio: the cell survey with cell locking, and band locking. Locking switches the modem's radio
// off and on, which takes seconds; the whole view is disabled and shows progress meanwhile.

import { api } from '../api.js';
import { t } from '../i18n.js';
import { h, section, statusLine, show, busy, report, uid } from '../ui.js';

const COLUMNS = ['cell.rat', 'cell.band', 'cell.arfcn', 'cell.pci', 'cell.rsrp', 'cell.rsrq', 'cell.sinr', 'cell.role']
  .map((key) => () => t(key));

function fixed(n) {
  return typeof n === 'number' ? n.toFixed(2) : '';
}

function groupTitle(key) {
  const known = t(`radio.group.${key}`);
  return known === `radio.group.${key}` ? key.replace(/_/g, ' ') : known;
}

export function mount(root) {
  const progress = h('div', { class: 'progress-note', hidden: true, role: 'status' },
    h('progress', { 'aria-label': t('radio.working') }), h('span', { text: t('radio.working') }));

  // Cells
  const cellState = statusLine();
  const tableBody = h('tbody');
  const table = h('table', { class: 'cells' },
    h('thead', {}, h('tr', {}, [...COLUMNS.map((c) => c()), t('cell.action')].map((c) => h('th', { scope: 'col', text: c })))),
    tableBody);
  const surveyButton = h('button', { type: 'button', text: t('radio.survey') });
  const unlockCellButton = h('button', { type: 'button', text: t('radio.unlockCell') });
  const cellsCard = section(t('radio.cells'), h('div', { class: 'table-wrap' }, table),
    h('div', { class: 'actions' }, surveyButton, unlockCellButton), cellState);
  cellsCard.id = 'cells';

  // Bands
  const bandState = statusLine();
  const bandGroups = h('div', { class: 'band-groups' });
  const lockBandsButton = h('button', { type: 'button', class: 'primary', text: t('radio.lockBands'), id: 'lock-bands' });
  const unlockBandsButton = h('button', { type: 'button', text: t('radio.unlockBands'), id: 'unlock-bands' });
  const bandsCard = section(t('radio.bands'), h('p', { class: 'hint', text: t('radio.bandsNote') }), bandGroups,
    h('div', { class: 'actions' }, lockBandsButton, unlockBandsButton), bandState);
  bandsCard.id = 'bands';

  const view = h('div', { class: 'grid wide' }, cellsCard, bandsCard);
  root.append(h('h2', { tabindex: -1, text: t('radio.title') }), progress, view);

  let alive = true;

  async function loadCells() {
    const result = await api('cells');
    if (!alive) return;
    if (!result.ok || !Array.isArray(result.data?.Data)) {
      show(cellState, result);
      return;
    }
    report(cellState, '', '');
    const cells = result.data.Data;
    if (!cells.length) {
      tableBody.replaceChildren(h('tr', {}, h('td', { colspan: 9, text: t('radio.noCells') })));
      return;
    }
    tableBody.replaceChildren(...cells.map((c) => {
      const lock = h('button', { type: 'button', class: 'small', text: t('radio.lockCell'),
        'aria-label': t('radio.lockCellLabel', { band: c.band, arfcn: c.arfcn, pci: c.pci }) });
      lock.addEventListener('click', () => lockCell(c));
      const values = [c.rat, c.band, c.arfcn, c.pci, fixed(c.rsrp), fixed(c.rsrq), fixed(c.sinr),
        c.isServing ? t('cell.serving') : t('cell.neighbour')];
      return h('tr', { class: c.isServing ? 'serving' : '' },
        values.map((v, i) => h('td', { 'data-label': COLUMNS[i](), text: v })), h('td', {}, lock));
    }));
  }

  async function loadBands() {
    const result = await api('bands');
    if (!alive) return;
    if (!result.ok || !result.data || typeof result.data !== 'object') {
      show(bandState, result);
      return;
    }
    bandGroups.replaceChildren(...Object.entries(result.data).filter(([, list]) => Array.isArray(list))
      .map(([key, list]) => h('fieldset', { class: 'bands' }, h('legend', { text: groupTitle(key) }),
        list.map((band) => {
          const box = h('input', { type: 'checkbox', id: uid('band'), value: band.name, checked: band.locked === true,
            data: { band: band.name } });
          return h('div', { class: 'choice' }, box, h('label', { for: box.id, text: band.label }));
        }))));
  }

  // Runs a radio operation with the whole view disabled and the progress note shown.
  async function radioOperation(line, request) {
    progress.hidden = false;
    report(line, '', '');
    let result;
    try {
      result = await busy(view, request);
    } finally {
      progress.hidden = true;
    }
    if (!alive) return;
    await busy(view, async () => { await loadBands(); await loadCells(); });
    if (alive) show(line, result);
  }

  function lockCell(c) {
    const technology = c.rat === '5G' ? 'NR' : 'LTE';
    radioOperation(cellState, () => api('lock_cell', { method: 'POST',
      body: { technology, arfcn: String(c.arfcn), pci: String(c.pci) } }));
  }

  surveyButton.addEventListener('click', () => busy(view, loadCells));
  unlockCellButton.addEventListener('click', () =>
    radioOperation(cellState, () => api('unlock_cell', { method: 'POST' })));

  lockBandsButton.addEventListener('click', () => {
    const names = [...bandGroups.querySelectorAll('input:checked')].map((b) => b.value);
    if (!names.length) {
      report(bandState, 'bad', t('radio.noneChecked'));
      return;
    }
    radioOperation(bandState, () => api('lock_bands', { method: 'POST', body: { bands: names } }));
  });
  unlockBandsButton.addEventListener('click', () =>
    radioOperation(bandState, () => api('unlock_bands', { method: 'POST' })));

  busy(view, async () => { await loadBands(); await loadCells(); });
  return () => { alive = false; };
}
