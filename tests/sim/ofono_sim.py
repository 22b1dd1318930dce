'''Simulated telephony daemon for cellgate's tests and demo.

A python-dbusmock template that takes the bus name "org.ofono" on the system
bus and answers the calls cellgate makes, with a two-slot modem behind it:
"/ril_0" (slot 1) and "/ril_1" (slot 2). The modem answers AT commands sent
through "SendAtcmd" from a per-modem table and keeps the state those commands
change (functionality level, band-lock masks, cell locks, SMS routing).

Start it by hand against a private bus:

    DBUS_SYSTEM_BUS_ADDRESS=... /usr/bin/python3 -m dbusmock --system \\
        --template tests/sim/ofono_sim.py [-p '{"DataCard": ""}']

Parameters (all optional):
    DataCard    path of the data card at start, default "/ril_0";
                "" starts without one (GetDataCard then fails with
                org.ofono.Error.NotFound)
    Technology  serving-cell technology of /ril_0, default "nr"
    Band        serving-cell band of /ril_0, default 78
    BandType    D-Bus type of that band: "int32" (default), "uint32", "byte",
                or "none" to leave the Band entry out
    Strength    signal strength of /ril_0 in percent, default 80

Tests steer it through the interface org.cellgate.SimControl on "/" (see the
functions at the end of this file); python-dbusmock's own call log
(org.freedesktop.DBus.Mock.GetCalls on each object) keeps working as well.
'''

import re
import time

import dbus
import dbus.service
from gi.repository import GLib

from dbusmock import mockobject

BUS_NAME = 'org.ofono'
MAIN_OBJ = '/'
MAIN_IFACE = 'org.ofono.Manager'
SYSTEM_BUS = True

CONTROL_IFACE = 'org.cellgate.SimControl'

MODEM_IFACE = 'org.ofono.Modem'
RADIO_IFACE = 'org.ofono.RadioSettings'
NETREG_IFACE = 'org.ofono.NetworkRegistration'
MONITOR_IFACE = 'org.ofono.NetworkMonitor'
SMS_IFACE = 'org.ofono.MessageManager'

BUSY_ERROR = 'org.ofono.Error.InProgress'
BUSY_MESSAGE = 'Operation already in progress'

TECHNOLOGY_PREFERENCES = (
    'WCDMA preferred', 'GSM only', 'WCDMA only', 'GSM/WCDMA auto',
    'LTE/GSM/WCDMA auto', 'LTE only', 'LTE/WCDMA auto',
    'NR 5G/LTE/GSM/WCDMA auto', 'NR 5G only', 'NR 5G/LTE auto', 'NSA only',
)

BAND_TYPES = {
    'int32': (dbus.Int32, -2**31, 2**31 - 1),
    'uint32': (dbus.UInt32, 0, 2**32 - 1),
    'byte': (dbus.Byte, 0, 255),
}

# A channel number in the middle of each band, so that the engineering
# replies stay believable when a test moves the serving cell to another band.
LTE_EARFCN = {1: 100, 3: 1650, 5: 2452, 8: 3590, 34: 36275, 38: 37900,
              39: 38400, 40: 38950, 41: 40936}
NR_ARFCN = {1: 428000, 8: 185000, 28: 154810, 41: 504990, 77: 656000,
            78: 633984, 79: 723360}


def _error(name, message):
    return dbus.exceptions.DBusException(message, name=name)


def _invalid_arguments():
    return _error('org.ofono.Error.InvalidArguments', 'Invalid arguments in method call')


def _not_implemented():
    return _error('org.ofono.Error.NotImplemented', 'Implementation not provided')


def _control_error(message):
    return _error('org.freedesktop.DBus.Error.InvalidArgs', message)


#
# The modem behind the telephony daemon
#

# Item order of the engineering replies. Every item is one value, or several
# values separated by commas; items are separated by "-", so a negative first
# value shows as a doubled dash ("...-401--8550-..."). cellgate reads items
# 0 to 4 and the SINR item; the others are there because a real modem sends
# them. Measurements are in hundredths (-8550 is -85.50 dBm).
NR_SERVING_ITEMS = (
    'band', 'arfcn', 'pci', 'rsrp', 'rsrq', 'rssi', 'scs_khz', 'bandwidth_mhz',
    'ssb_index', 'tac', 'cell_id', 'plmn', 'mimo_layers', 'tx_power', 'cqi',
    'sinr', 'dl_mcs', 'ul_mcs', 'dl_bler', 'ul_bler', 'timing_advance',
    'rsrp_rx0', 'rsrp_rx1', 'rsrp_rx2', 'rsrp_rx3', 'sinr_rx0', 'sinr_rx1',
    'dl_throughput_kbps', 'ul_throughput_kbps',
)
LTE_SERVING_ITEMS = (
    'band', 'earfcn', 'pci', 'rsrp', 'rsrq', 'rssi', 'dl_rb', 'ul_rb', 'tac',
    'cell_id', 'plmn', 'tx_mode', 'rank', 'cqi', 'dl_mcs', 'ul_mcs', 'dl_bler',
    'ul_bler', 'tx_power', 'timing_advance', 'srxlev', 'squal', 'rsrp_rx0',
    'rsrp_rx1', 'rsrq_rx0', 'rsrq_rx1', 'rssi_rx0', 'rssi_rx1', 'sinr_rx0',
    'sinr_rx1', 'drx_cycle', 'rrc_state', 'emm_state', 'sinr',
    'dl_throughput_kbps', 'ul_throughput_kbps',
)
# NR neighbours come column-wise: item k holds value k of every neighbour.
NR_NEIGHBOUR_ITEMS = ('band', 'arfcn', 'pci', 'rsrp', 'rsrq', 'sinr', 'rssi', 'ssb_index')
# LTE neighbours come row-wise: one item per neighbour, one field per value.
LTE_NEIGHBOUR_FIELDS = (
    'earfcn', 'pci', 'rsrp', 'rsrq', 'rssi', 'srxlev', 'sinr', 'cell_id',
    'tac', 'mcc', 'mnc', 'dl_rb', 'band', 'priority',
)

MODEM_DEFAULTS = {
    '/ril_0': {
        'imei': '869814061372540',
        'iccid': '89860121801097564211',
        'imsi': '460015802142768',
        'operator': ('CHN-UNICOM', '460', '01'),
        'strength': 80,
        'technology_preference': 'NR 5G/LTE auto',
        'serving': ('nr', 78, 'int32'),
        'qos': (9, 1000000, 200000),
        'nr': dict(band=78, arfcn=633984, pci=401, rsrp=-8550, rsrq=-1050,
                   rssi=-5820, scs_khz=30, bandwidth_mhz=100, ssb_index=4,
                   tac=6451, cell_id=3425538057, plmn='460,1', mimo_layers=4,
                   tx_power=1650, cqi=13, sinr=1850, dl_mcs=23, ul_mcs=18,
                   dl_bler=210, ul_bler=90, timing_advance=32,
                   rsrp_rx0=-8490, rsrp_rx1=-8570, rsrp_rx2=-8620, rsrp_rx3=-8710,
                   sinr_rx0=1910, sinr_rx1=1780, dl_throughput_kbps=312540,
                   ul_throughput_kbps=41870),
        'lte': dict(band=3, earfcn=1650, pci=123, rsrp=-9200, rsrq=-1100,
                    rssi=-6150, dl_rb=100, ul_rb=100, tac=30473,
                    cell_id=2367210, plmn='460,1', tx_mode=3, rank=2, cqi=11,
                    dl_mcs=20, ul_mcs=16, dl_bler=350, ul_bler=120,
                    tx_power=1200, timing_advance=8, srxlev=38, squal=12,
                    rsrp_rx0=-9150, rsrp_rx1=-9260, rsrq_rx0=-1080,
                    rsrq_rx1=-1120, rssi_rx0=-6120, rssi_rx1=-6190,
                    sinr_rx0=1280, sinr_rx1=1210, drx_cycle=320, rrc_state=1,
                    emm_state=1, sinr=1250, dl_throughput_kbps=45210,
                    ul_throughput_kbps=8120),
        'nr_neighbours': [
            dict(band=78, arfcn=633984, pci=402, rsrp=-9420, rsrq=-1230, sinr=920, rssi=-6210, ssb_index=3),
            dict(band=78, arfcn=633984, pci=188, rsrp=-10150, rsrq=-1470, sinr=310, rssi=-6950, ssb_index=5),
            dict(band=1, arfcn=428000, pci=77, rsrp=-11030, rsrq=-1620, sinr=-250, rssi=-7820, ssb_index=1),
        ],
        'lte_neighbours': [
            dict(earfcn=1650, pci=124, rsrp=-9850, rsrq=-1240, rssi=-6530, srxlev=22, sinr=650,
                 cell_id=2367211, tac=30473, mcc=460, mnc=1, dl_rb=100, band=3, priority=5),
            dict(earfcn=100, pci=301, rsrp=-10420, rsrq=-1380, rssi=-7010, srxlev=16, sinr=120,
                 cell_id=2367468, tac=30473, mcc=460, mnc=1, dl_rb=100, band=1, priority=4),
            dict(earfcn=1650, pci=87, rsrp=-11260, rsrq=-1710, rssi=-7790, srxlev=8, sinr=-320,
                 cell_id=2368002, tac=30474, mcc=460, mnc=1, dl_rb=100, band=3, priority=5),
        ],
    },
    '/ril_1': {
        'imei': '869814061372623',
        'iccid': '89861120253810473628',
        'imsi': '460110231887054',
        'operator': ('CHN-CT', '460', '11'),
        'strength': 62,
        'technology_preference': 'LTE only',
        'serving': ('lte', 1, 'int32'),
        'qos': (9, 150000, 50000),
        'nr': dict(band=78, arfcn=627264, pci=236, rsrp=-9680, rsrq=-1190,
                   rssi=-6640, scs_khz=30, bandwidth_mhz=100, ssb_index=2,
                   tac=6452, cell_id=3425601024, plmn='460,11', mimo_layers=2,
                   tx_power=1900, cqi=10, sinr=940, dl_mcs=17, ul_mcs=12,
                   dl_bler=480, ul_bler=170, timing_advance=41,
                   rsrp_rx0=-9610, rsrp_rx1=-9720, rsrp_rx2=-9800, rsrp_rx3=-9930,
                   sinr_rx0=990, sinr_rx1=870, dl_throughput_kbps=96420,
                   ul_throughput_kbps=12310),
        'lte': dict(band=1, earfcn=100, pci=58, rsrp=-10150, rsrq=-1260,
                    rssi=-6930, dl_rb=100, ul_rb=100, tac=12805,
                    cell_id=1918537, plmn='460,11', tx_mode=3, rank=1, cqi=9,
                    dl_mcs=15, ul_mcs=11, dl_bler=610, ul_bler=230,
                    tx_power=1750, timing_advance=14, srxlev=27, squal=9,
                    rsrp_rx0=-10090, rsrp_rx1=-10230, rsrq_rx0=-1240,
                    rsrq_rx1=-1290, rssi_rx0=-6880, rssi_rx1=-7010,
                    sinr_rx0=880, sinr_rx1=790, drx_cycle=320, rrc_state=1,
                    emm_state=1, sinr=840, dl_throughput_kbps=18330,
                    ul_throughput_kbps=3120),
        'nr_neighbours': [
            dict(band=78, arfcn=627264, pci=237, rsrp=-10240, rsrq=-1410, sinr=420, rssi=-7130, ssb_index=6),
        ],
        'lte_neighbours': [
            dict(earfcn=100, pci=59, rsrp=-10630, rsrq=-1450, rssi=-7240, srxlev=14, sinr=180,
                 cell_id=1918538, tac=12805, mcc=460, mnc=11, dl_rb=100, band=1, priority=5),
            dict(earfcn=1825, pci=212, rsrp=-11480, rsrq=-1830, rssi=-8010, srxlev=6, sinr=-410,
                 cell_id=1920113, tac=12806, mcc=460, mnc=11, dl_rb=100, band=3, priority=4),
        ],
    },
}


def _ok(*lines):
    '''A successful AT reply: each information line framed by CR LF, then OK.'''
    return ''.join(f'\r\n{line}\r\n' for line in lines) + '\r\nOK\r\n'


AT_ERROR = '\r\nERROR\r\n'


def _items(values, names):
    return '-'.join(str(values[name]) for name in names)


class Modem:
    '''State of one modem slot, and its answers to AT commands.'''

    def __init__(self, sim, path, defaults):
        self.sim = sim
        self.path = path
        self.imei = defaults['imei']
        self.iccid = defaults['iccid']
        self.imsi = defaults['imsi']
        self.operator = defaults['operator']
        self.strength = defaults['strength']
        self.technology_preference = defaults['technology_preference']
        self.technology, band, self.band_type = defaults['serving']
        self.qos = defaults['qos']
        self.nr = dict(defaults['nr'])
        self.lte = dict(defaults['lte'])
        self.nr_neighbours = [dict(n) for n in defaults['nr_neighbours']]
        self.lte_neighbours = [dict(n) for n in defaults['lte_neighbours']]
        self.set_band(band)
        self.powered = True
        self.online = True
        self.cfun = 1          # functionality level, 0 in airplane mode
        self.radio_on = True   # AT+SFUN=5 switches the radio off, =4 back on
        self.masks = {'lte_tdd': 0, 'lte_fdd': 0, 'nr_fdd': 0, 'nr_tdd': 0}
        self.cell_locks = {'12': '', '16': ''}   # forcing mode -> "arfcn,pci"
        self.cell_lock_commands = []
        self.cnmi = ''
        self.at_log = []
        self.fixed_replies = {}
        self.message_count = 0

    def set_band(self, band):
        if self.technology == 'nr':
            self.nr['band'] = band
            self.nr['arfcn'] = NR_ARFCN.get(band, self.nr['arfcn'])
        elif self.technology == 'lte':
            self.lte['band'] = band
            self.lte['earfcn'] = LTE_EARFCN.get(band, self.lte['earfcn'])
        self.band = band

    def answer(self, command):
        '''The modem's whole answer to one command line.'''
        key = command.strip().upper()
        if key in self.fixed_replies:
            return self.fixed_replies[key]
        for pattern, handler in AT_COMMANDS:
            match = pattern.fullmatch(key)
            if match:
                return handler(self, *match.groups())
        return AT_ERROR

    # AT command handlers, one per row of AT_COMMANDS

    def at_ok(self):
        return _ok()

    def at_cfun_query(self):
        return _ok(f'+CFUN: {self.cfun}')

    def at_cfun_set(self, level):
        self.sim.set_online(self, level == '1')
        return _ok()

    def at_imei(self):
        return _ok(f'+SPIMEI: {self.imei}')

    def at_imei_plain(self):
        return _ok(self.imei)

    def at_iccid(self):
        return _ok(f'+CCID: {self.iccid}')

    def at_imsi(self):
        return _ok(self.imsi)

    def at_csq(self):
        return _ok(f'+CSQ: {self.strength * 31 // 100},99')

    def at_qos(self):
        qci, downlink, uplink = self.qos
        return _ok(f'+CGEQOSRDP: 1,{qci},0,0,0,0,{downlink},{uplink}')

    def at_nr_serving(self):
        return _ok(_items(self.nr, NR_SERVING_ITEMS))

    def at_nr_neighbours(self):
        columns = [','.join(str(n[name]) for n in self.nr_neighbours) for name in NR_NEIGHBOUR_ITEMS]
        return _ok('-'.join(columns)) if self.nr_neighbours else _ok()

    def at_lte_serving(self):
        return _ok(_items(self.lte, LTE_SERVING_ITEMS))

    def at_lte_neighbours(self):
        rows = [','.join(str(n[name]) for name in LTE_NEIGHBOUR_FIELDS) for n in self.lte_neighbours]
        return _ok('-'.join(rows)) if rows else _ok()

    def at_lte_lock_query(self):
        return _ok(f'+SPLBAND: 0,{self.masks["lte_tdd"]},0,{self.masks["lte_fdd"]},0')

    def at_nr_lock_query(self):
        return _ok(f'+SPLBAND: {self.masks["nr_fdd"]},0,{self.masks["nr_tdd"]},0')

    def at_lte_lock_set(self, tdd, fdd):
        return self._set_masks(lte_tdd=tdd, lte_fdd=fdd)

    def at_nr_lock_set(self, fdd, tdd):
        return self._set_masks(nr_fdd=fdd, nr_tdd=tdd)

    def _set_masks(self, **masks):
        values = {name: int(text) for name, text in masks.items()}
        if any(value >= 2**32 for value in values.values()):
            return AT_ERROR
        self.masks.update(values)
        return _ok()

    def at_cell_unlock(self, mode):
        self.cell_locks[mode] = ''
        self.cell_lock_commands.append(f'AT+SPFORCEFRQ={mode},0')
        return _ok()

    def at_cell_lock(self, mode, arfcn, pci):
        self.cell_locks[mode] = f'{arfcn},{pci}'
        self.cell_lock_commands.append(f'AT+SPFORCEFRQ={mode},2,{arfcn},{pci}')
        return _ok()

    def at_sfun(self, level):
        self.radio_on = level == '4'
        return _ok()

    def at_cnmi(self, mt):
        self.cnmi = f'3,{mt},0,1,0'
        return _ok()


AT_COMMANDS = [(re.compile(pattern), handler) for pattern, handler in (
    (r'AT', Modem.at_ok),
    (r'AT\+CFUN\?', Modem.at_cfun_query),
    (r'AT\+CFUN=([01])', Modem.at_cfun_set),
    (r'AT\+SPIMEI\?', Modem.at_imei),
    (r'AT\+CGSN', Modem.at_imei_plain),
    (r'AT\+CCID', Modem.at_iccid),
    (r'AT\+CIMI', Modem.at_imsi),
    (r'AT\+CSQ', Modem.at_csq),
    (r'AT\+CGEQOSRDP(?:=1)?', Modem.at_qos),
    (r'AT\+SPENGMD=0,14,1', Modem.at_nr_serving),
    (r'AT\+SPENGMD=0,14,2', Modem.at_nr_neighbours),
    (r'AT\+SPENGMD=0,6,0', Modem.at_lte_serving),
    (r'AT\+SPENGMD=0,6,6', Modem.at_lte_neighbours),
    (r'AT\+SPLBAND=0', Modem.at_lte_lock_query),
    (r'AT\+SPLBAND=3', Modem.at_nr_lock_query),
    (r'AT\+SPLBAND=1,0,(\d{1,10}),0,(\d{1,10}),0', Modem.at_lte_lock_set),
    (r'AT\+SPLBAND=2,(\d{1,10}),0,(\d{1,10}),0', Modem.at_nr_lock_set),
    (r'AT\+SPFORCEFRQ=(12|16),0', Modem.at_cell_unlock),
    (r'AT\+SPFORCEFRQ=(12|16),2,(\d{1,10}),(\d{1,10})', Modem.at_cell_lock),
    (r'AT\+SFUN=([45])', Modem.at_sfun),
    (r'AT\+CGACT=[01],1', Modem.at_ok),
    (r'AT\+CNMI=3,([12]),0,1,0', Modem.at_cnmi),
)]


#
# The telephony daemon
#

def _text(value):
    '''One D-Bus value as text for the call log.'''
    if isinstance(value, dbus.Boolean):
        return 'true' if value else 'false'
    if isinstance(value, str):
        return f'"{value}"'
    if isinstance(value, dict):
        return '{' + ', '.join(f'{_text(k)}: {_text(v)}' for k, v in value.items()) + '}'
    if isinstance(value, (list, tuple)):
        return '[' + ', '.join(_text(v) for v in value) + ']'
    return str(value)


class Sim:
    '''Everything the simulated daemon remembers between calls.'''

    def __init__(self, mock, parameters):
        self.mock = mock
        self.data_card = str(parameters.get('DataCard', '/ril_0'))
        self.modems = {path: Modem(self, path, defaults) for path, defaults in MODEM_DEFAULTS.items()}
        first = self.modems['/ril_0']
        first.strength = int(parameters.get('Strength', first.strength))
        self.set_serving_cell(first, str(parameters.get('Technology', 'nr')),
                              int(parameters.get('Band', 78)), str(parameters.get('BandType', 'int32')))
        self.calls = []          # (path, interface, member, arguments as text)
        self.failures = []       # [interface.member, error name, message]
        self.at_errors = []      # [modem or "", command or "", error name, message, count]
        self.delays = {}         # interface.member -> seconds

    def modem(self, name):
        path = name if name.startswith('/') else '/' + name
        if path not in self.modems:
            raise _control_error(f'no modem "{name}"; there are {", ".join(self.modems)}')
        return self.modems[path]

    def modems_named(self, name):
        return list(self.modems.values()) if name == '' else [self.modem(name)]

    def note_call(self, obj, interface, member, args):
        text = ', '.join(_text(a) for a in args)
        obj.log(f'{obj.path} {interface}.{member} {text}'.rstrip())
        obj.call_log.append((int(time.time()), member, args))
        obj.MethodCalled(member, args)
        self.calls.append((obj.path, interface, member, text))

    def take_failure(self, interface, member):
        for entry in self.failures:
            if entry[0] == f'{interface}.{member}':
                self.failures.remove(entry)
                raise _error(entry[1], entry[2])

    def take_at_error(self, modem, command):
        key = command.strip().upper()
        for entry in self.at_errors:
            if entry[0] in ('', modem.path) and entry[1] in ('', key):
                entry[4] -= 1
                if entry[4] <= 0:
                    self.at_errors.remove(entry)
                raise _error(entry[2], entry[3])

    def deliver(self, interface, member, send):
        delay = self.delays.get(f'{interface}.{member}', 0)
        if delay <= 0:
            send()
            return

        def later():
            send()
            return False
        GLib.timeout_add(int(delay * 1000), later)

    def set_online(self, modem, online):
        modem.online = online
        modem.cfun = 1 if online else 0
        mockobject.objects[modem.path].EmitSignal(
            MODEM_IFACE, 'PropertyChanged', 'sv', ['Online', dbus.Boolean(online, variant_level=1)])

    def set_serving_cell(self, modem, technology, band, band_type):
        if band_type not in BAND_TYPES and band_type not in ('', 'none'):
            raise _control_error(f'band type must be one of {", ".join(BAND_TYPES)} or "none"')
        if band_type in BAND_TYPES:
            _, low, high = BAND_TYPES[band_type]
            if not low <= band <= high:
                raise _control_error(f'band {band} does not fit in {band_type}')
        modem.technology = technology
        modem.band_type = band_type if band_type in BAND_TYPES else 'none'
        modem.set_band(band)


def _export(sim, obj, interface, member, in_sig, out_sig, handler):
    '''Put one telephony method on a mock object.

    The call is logged, may be failed by FailNext, and its reply may be held
    back by SetDelay without holding up anything else on the bus.
    '''
    def call(self, *args, reply_cb, error_cb, message):
        signature = message.get_signature() or ''
        if signature != in_sig:
            error_cb(_error('org.freedesktop.DBus.Error.InvalidArgs',
                            f'{member} takes "{in_sig}", got "{signature}"'))
            return
        sim.note_call(self, interface, member, args)
        try:
            sim.take_failure(interface, member)
            result = handler(*args)
        except dbus.exceptions.DBusException as e:
            failure = e
            sim.deliver(interface, member, lambda: error_cb(failure))
            return
        if out_sig:
            sim.deliver(interface, member, lambda: reply_cb(result))
        else:
            sim.deliver(interface, member, reply_cb)

    method = dbus.service.method(interface, out_signature=out_sig)(call)
    method.__name__ = member
    method._dbus_in_signature = in_sig
    method._dbus_args = [f'arg{i}' for i in range(1, len(list(dbus.Signature(in_sig))) + 1)]
    method._dbus_async_callbacks = ('reply_cb', 'error_cb')
    method._dbus_message_keyword = 'message'
    obj.methods.setdefault(interface, {})[member] = (in_sig, out_sig, '', method)


def _not_implemented_method(*_):
    raise _not_implemented()


def load(mock, parameters):
    sim = Sim(mock, parameters)
    mock.sim = sim

    #  interface org.ofono.Manager {
    #    methods:
    #      GetModems(out a(oa{sv}) modems);
    #      GetDataCard(out o path);      fails with org.ofono.Error.NotFound
    #                                    while no data card is selected
    #      SetDataCard(in o path);       fails with InvalidArguments for a
    #                                    path that is no modem
    #  };
    def get_data_card():
        if not sim.data_card:
            raise _error('org.ofono.Error.NotFound', 'No data card is selected')
        return dbus.ObjectPath(sim.data_card)

    def set_data_card(path):
        if path not in sim.modems:
            raise _invalid_arguments()
        sim.data_card = str(path)

    def get_modems():
        return dbus.Array([(dbus.ObjectPath(p), modem_properties(m)) for p, m in sim.modems.items()],
                          signature='(oa{sv})')

    _export(sim, mock, MAIN_IFACE, 'GetModems', '', 'a(oa{sv})', get_modems)
    _export(sim, mock, MAIN_IFACE, 'GetDataCard', '', 'o', get_data_card)
    _export(sim, mock, MAIN_IFACE, 'SetDataCard', 'o', '', set_data_card)

    for path, modem in sim.modems.items():
        mock.AddObject(path, MODEM_IFACE, {}, [])
        add_modem_interfaces(sim, mockobject.objects[path], modem)


def modem_properties(modem):
    return dbus.Dictionary({
        'Online': dbus.Boolean(modem.online),
        'Powered': dbus.Boolean(modem.powered),
        'Lockdown': dbus.Boolean(False),
        'Emergency': dbus.Boolean(False),
        'Manufacturer': 'cellgate simulated modem',
        'Model': 'SIM-5G',
        'Revision': 'sim-1.0',
        'Serial': modem.imei,
        'Type': 'hardware',
        'Features': dbus.Array(['net', 'rat', 'sms', 'gprs', 'sim'], signature='s'),
        'Interfaces': dbus.Array([MODEM_IFACE, RADIO_IFACE, NETREG_IFACE, MONITOR_IFACE, SMS_IFACE],
                                 signature='s'),
    }, signature='sv')


def add_modem_interfaces(sim, obj, modem):
    '''The interfaces of one modem object ("/ril_0" or "/ril_1").'''

    def emit_changed(interface, name, value):
        obj.EmitSignal(interface, 'PropertyChanged', 'sv', [name, value])

    #  interface org.ofono.Modem {
    #    methods:
    #      GetProperties(out a{sv} properties);
    #      SetProperty(in s property, in v value);   "Online" and "Powered";
    #                                                Online false puts the modem
    #                                                into airplane mode (+CFUN: 0)
    #      SendAtcmd(in s command, out s reply);     the modem's whole answer,
    #                                                CR LF framed, ending in OK
    #                                                or ERROR
    #    signals:
    #      PropertyChanged(s name, v value);
    #  };
    def set_modem_property(name, value):
        if name not in ('Online', 'Powered') or not isinstance(value, dbus.Boolean):
            raise _invalid_arguments()
        if name == 'Powered':
            modem.powered = bool(value)
            emit_changed(MODEM_IFACE, 'Powered', dbus.Boolean(value, variant_level=1))
            if not value and modem.online:
                sim.set_online(modem, False)
        elif value and not modem.powered:
            raise _error('org.ofono.Error.NotAvailable', 'Operation currently not available')
        else:
            sim.set_online(modem, bool(value))

    def send_atcmd(command):
        modem.at_log.append(str(command))
        sim.take_at_error(modem, command)
        return dbus.String(modem.answer(str(command)))

    _export(sim, obj, MODEM_IFACE, 'GetProperties', '', 'a{sv}', lambda: modem_properties(modem))
    _export(sim, obj, MODEM_IFACE, 'SetProperty', 'sv', '', set_modem_property)
    _export(sim, obj, MODEM_IFACE, 'SendAtcmd', 's', 's', send_atcmd)

    #  interface org.ofono.RadioSettings {
    #    methods:
    #      GetProperties(out a{sv} properties);      "TechnologyPreference"
    #      SetProperty(in s property, in v value);   one of the 11 preference
    #                                                texts, else InvalidArguments
    #    signals:
    #      PropertyChanged(s name, v value);
    #  };
    def set_radio_property(name, value):
        if name != 'TechnologyPreference' or not isinstance(value, str) \
                or value not in TECHNOLOGY_PREFERENCES:
            raise _invalid_arguments()
        modem.technology_preference = str(value)
        emit_changed(RADIO_IFACE, name, dbus.String(value, variant_level=1))

    _export(sim, obj, RADIO_IFACE, 'GetProperties', '', 'a{sv}', lambda: dbus.Dictionary({
        'TechnologyPreference': modem.technology_preference,
        'AvailableTechnologies': dbus.Array(['gsm', 'umts', 'lte', 'nr'], signature='s'),
    }, signature='sv'))
    _export(sim, obj, RADIO_IFACE, 'SetProperty', 'sv', '', set_radio_property)

    #  interface org.ofono.NetworkRegistration {
    #    methods:
    #      GetProperties(out a{sv} properties);   "Strength" is a byte (percent)
    #      Register(), GetOperators(), Scan();    NotImplemented
    #    signals:
    #      PropertyChanged(s name, v value);
    #  };
    def registration_properties():
        name, mcc, mnc = modem.operator
        return dbus.Dictionary({
            'Status': 'registered' if modem.online else 'unregistered',
            'Mode': 'auto',
            'Name': name,
            'MobileCountryCode': mcc,
            'MobileNetworkCode': mnc,
            'Technology': modem.technology,
            'LocationAreaCode': dbus.UInt16(modem.lte['tac'] & 0xffff),
            'CellId': dbus.UInt32(modem.lte['cell_id']),
            'Strength': dbus.Byte(modem.strength),
        }, signature='sv')

    _export(sim, obj, NETREG_IFACE, 'GetProperties', '', 'a{sv}', registration_properties)
    _export(sim, obj, NETREG_IFACE, 'Register', '', '', _not_implemented_method)
    _export(sim, obj, NETREG_IFACE, 'GetOperators', '', 'a(oa{sv})', _not_implemented_method)
    _export(sim, obj, NETREG_IFACE, 'Scan', '', 'a(oa{sv})', _not_implemented_method)

    #  interface org.ofono.NetworkMonitor {
    #    methods:
    #      GetServingCellInformation(out a{sv} cell);  "Technology" ("nr",
    #                                                  "lte", ...) and "Band"
    #                                                  as int32, uint32 or byte
    #      RegisterAgent(in o path), UnregisterAgent(in o path);  NotImplemented
    #  };
    def serving_cell():
        cell = dbus.Dictionary({'Technology': modem.technology}, signature='sv')
        if modem.band_type in BAND_TYPES:
            cell['Band'] = BAND_TYPES[modem.band_type][0](modem.band)
        return cell

    _export(sim, obj, MONITOR_IFACE, 'GetServingCellInformation', '', 'a{sv}', serving_cell)
    _export(sim, obj, MONITOR_IFACE, 'RegisterAgent', 'o', '', _not_implemented_method)
    _export(sim, obj, MONITOR_IFACE, 'UnregisterAgent', 'o', '', _not_implemented_method)

    #  interface org.ofono.MessageManager {
    #    methods:
    #      GetProperties(out a{sv} properties);
    #      GetMessages(out a(oa{sv}) messages);     always empty
    #      SendMessage(in s to, in s text, out o path);   path "<modem>/message_NN";
    #                                                     an empty recipient fails
    #                                                     with InvalidFormat
    #    signals:
    #      IncomingMessage(s text, a{sv} info);     sent by EmitIncomingMessage
    #  };
    def send_message(to, _text_):
        if not to.strip():
            raise _error('org.ofono.Error.InvalidFormat', 'Argument format is not recognized')
        modem.message_count += 1
        return dbus.ObjectPath(f'{modem.path}/message_{modem.message_count:02d}')

    _export(sim, obj, SMS_IFACE, 'GetProperties', '', 'a{sv}', lambda: dbus.Dictionary({
        'ServiceCenterAddress': '+8613010112500' if modem.operator[2] == '01' else '+8613800200500',
        'UseDeliveryReports': dbus.Boolean(False),
        'Bearer': 'cs-preferred',
        'Alphabet': 'default',
    }, signature='sv'))
    _export(sim, obj, SMS_IFACE, 'GetMessages', '', 'a(oa{sv})',
            lambda: dbus.Array([], signature='(oa{sv})'))
    _export(sim, obj, SMS_IFACE, 'SendMessage', 'ss', 'o', send_message)


#
# Control interface for tests: org.cellgate.SimControl on "/"
#

def _sim():
    return mockobject.objects[MAIN_OBJ].sim


@dbus.service.method(CONTROL_IFACE, in_signature='sss', out_signature='')
def SetAtReply(_self, modem, command, reply):
    '''Answer "command" on "modem" ("" for every modem) with "reply" exactly.

    The command is matched without surrounding blanks and regardless of case.
    A fixed reply replaces the built-in answer, state changes included.
    '''
    for m in _sim().modems_named(modem):
        m.fixed_replies[command.strip().upper()] = str(reply)


@dbus.service.method(CONTROL_IFACE, in_signature='', out_signature='')
def ClearAtReplies(_self):
    '''Forget every reply set by SetAtReply.'''
    for m in _sim().modems.values():
        m.fixed_replies.clear()


@dbus.service.method(CONTROL_IFACE, in_signature='ssssi', out_signature='')
def QueueAtError(_self, modem, command, error_name, message, count):
    '''Fail the next "count" SendAtcmd calls with a D-Bus error.

    modem "" matches every modem and command "" every command. The commands
    are still logged. A busy modem is error "org.ofono.Error.InProgress" with
    message "Operation already in progress".
    '''
    path = _sim().modem(modem).path if modem else ''
    if count > 0:
        _sim().at_errors.append([path, command.strip().upper(), str(error_name), str(message), int(count)])


@dbus.service.method(CONTROL_IFACE, in_signature='sss', out_signature='')
def FailNext(_self, interface_member, error_name, message):
    '''Fail the next call of one method, such as "org.ofono.Manager.SetDataCard".

    Each FailNext fails one call; several queue up for the same method.
    '''
    _sim().failures.append([str(interface_member), str(error_name), str(message)])


@dbus.service.method(CONTROL_IFACE, in_signature='sd', out_signature='')
def SetDelay(_self, interface_member, seconds):
    '''Hold back the replies of one method by "seconds" (0 for none).

    The daemon keeps answering other calls meanwhile; a long delay is a hung
    modem or network.
    '''
    _sim().delays[str(interface_member)] = float(seconds)


@dbus.service.method(CONTROL_IFACE, in_signature='d', out_signature='')
def SetAtDelay(self, seconds):
    '''SetDelay for org.ofono.Modem.SendAtcmd.'''
    SetDelay(self, f'{MODEM_IFACE}.SendAtcmd', seconds)


@dbus.service.method(CONTROL_IFACE, in_signature='d', out_signature='')
def SetSendMessageDelay(self, seconds):
    '''SetDelay for org.ofono.MessageManager.SendMessage.'''
    SetDelay(self, f'{SMS_IFACE}.SendMessage', seconds)


@dbus.service.method(CONTROL_IFACE, in_signature='s', out_signature='as')
def GetAtLog(_self, modem):
    '''The command lines that "modem" received through SendAtcmd, in order.'''
    return dbus.Array(_sim().modem(modem).at_log, signature='s')


@dbus.service.method(CONTROL_IFACE, in_signature='', out_signature='a(ssss)')
def GetCallLog(_self):
    '''Every telephony method call received, in order: (path, interface,
    member, arguments as text), such as ("/ril_1", "org.ofono.Modem",
    "SetProperty", '"Online", true').'''
    return dbus.Array(_sim().calls, signature='(ssss)')


@dbus.service.method(CONTROL_IFACE, in_signature='', out_signature='')
def ClearLogs(_self):
    '''Empty the AT logs, the call log and python-dbusmock's call logs.'''
    sim = _sim()
    sim.calls.clear()
    for m in sim.modems.values():
        m.at_log.clear()
        m.cell_lock_commands.clear()
    for obj in mockobject.objects.values():
        obj.call_log = []


@dbus.service.method(CONTROL_IFACE, in_signature='ssa{sv}', out_signature='')
def EmitIncomingMessage(_self, modem, text, info):
    '''Emit MessageManager.IncomingMessage(text, info) from "modem".

    info is sent as given; a real message carries "Sender" (string),
    "SentTime" and "LocalSentTime".
    '''
    path = _sim().modem(modem).path
    mockobject.objects[path].EmitSignal(SMS_IFACE, 'IncomingMessage', 'sa{sv}', [text, info])


@dbus.service.method(CONTROL_IFACE, in_signature='ssis', out_signature='')
def SetServingCell(_self, modem, technology, band, band_type):
    '''Set the serving cell that GetServingCellInformation reports.

    technology is the "Technology" text ("nr", "lte", ...); band_type is
    "int32", "uint32", "byte", or "none" to leave "Band" out. The engineering
    reply of that technology reports the same band, with a channel number of
    that band.
    '''
    sim = _sim()
    sim.set_serving_cell(sim.modem(modem), str(technology), int(band), str(band_type))


@dbus.service.method(CONTROL_IFACE, in_signature='sy', out_signature='')
def SetStrength(_self, modem, strength):
    '''Set NetworkRegistration "Strength" (percent) and announce the change.'''
    m = _sim().modem(modem)
    m.strength = int(strength)
    mockobject.objects[m.path].EmitSignal(NETREG_IFACE, 'PropertyChanged', 'sv',
                                          ['Strength', dbus.Byte(strength, variant_level=1)])


@dbus.service.method(CONTROL_IFACE, in_signature='s', out_signature='')
def SetDataCardState(_self, path):
    '''Set the data card without a SetDataCard call; "" means none.'''
    _sim().data_card = str(path)


@dbus.service.method(CONTROL_IFACE, in_signature='s', out_signature='a{sv}')
def GetModemState(_self, modem):
    '''What the modem's AT commands and properties have left behind.'''
    m = _sim().modem(modem)
    return dbus.Dictionary({
        'Online': dbus.Boolean(m.online),
        'Cfun': dbus.Int32(m.cfun),
        'RadioOn': dbus.Boolean(m.radio_on),
        'TechnologyPreference': m.technology_preference,
        'LteTddMask': dbus.UInt32(m.masks['lte_tdd']),
        'LteFddMask': dbus.UInt32(m.masks['lte_fdd']),
        'NrFddMask': dbus.UInt32(m.masks['nr_fdd']),
        'NrTddMask': dbus.UInt32(m.masks['nr_tdd']),
        'LteCellLock': m.cell_locks['12'],
        'NrCellLock': m.cell_locks['16'],
        'CellLockCommands': dbus.Array(m.cell_lock_commands, signature='s'),
        'Cnmi': m.cnmi,
        'Strength': dbus.Byte(m.strength),
        'Technology': m.technology,
        'Band': dbus.Int32(m.band),
    }, signature='sv')

