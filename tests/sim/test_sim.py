'''Checks of the simulated telephony daemon, on a private system bus.

Run with: /usr/bin/python3 -m pytest tests/sim
'''

import re
import shutil
import subprocess
import time
from pathlib import Path

import dbus
import dbus.mainloop.glib
import dbusmock
import pytest
from gi.repository import GLib

TEMPLATE = str(Path(__file__).resolve().with_name('ofono_sim.py'))
SERVING_CELL_CAPTURE = Path(__file__).resolve().parents[1] / 'fixtures' / 'dbus-send-serving-cell.txt'

CONTROL = 'org.cellgate.SimControl'
MODEM = 'org.ofono.Modem'
BUSY = 'org.ofono.Error.InProgress'


@pytest.fixture(scope='module', autouse=True)
def system_bus():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    dbusmock.DBusTestCase.start_system_bus()
    data_dir = Path(dbusmock.DBusTestCase.get_services_dir(True)).parent
    yield
    dbusmock.DBusTestCase.tearDownClass()
    shutil.rmtree(data_dir, ignore_errors=True)


class Sim:
    '''One simulated daemon process and a client connection to it.'''

    def __init__(self, parameters):
        self.process, main = dbusmock.DBusTestCase.spawn_server_template(
            TEMPLATE, parameters, subprocess.DEVNULL, system_bus=True)
        self.bus = dbusmock.DBusTestCase.get_dbus(True)
        self.control = dbus.Interface(main, CONTROL)

    def call(self, path, interface, member, *args, **options):
        return self.bus.get_object('org.ofono', path).get_dbus_method(member, interface)(*args, **options)

    def at(self, command, modem='/ril_0'):
        return str(self.call(modem, MODEM, 'SendAtcmd', command))

    def state(self, modem='/ril_0'):
        return self.control.GetModemState(modem)

    def stop(self):
        self.process.terminate()
        self.process.wait(5)
        while self.bus.name_has_owner('org.ofono'):
            time.sleep(0.01)
        self.bus.close()


@pytest.fixture
def sim(request):
    running = Sim(getattr(request, 'param', {}))
    yield running
    running.stop()


def ok_line(reply):
    '''The one information line of a successful reply, checking its framing.'''
    match = re.fullmatch(r'\r\n([^\r\n]*)\r\n\r\nOK\r\n', reply)
    assert match, repr(reply)
    return match.group(1)


def split_engineering(reply):
    '''Items and fields of an engineering reply, split the way cellgate does.'''
    text = reply.split('OK', 1)[0].replace('\r', '').replace('\n', '')
    items, current, i = [], '', 0
    while i < len(text):
        if text[i] != '-' or (i > 0 and text[i - 1] == ','):
            current += text[i]
            i += 1
            continue
        if current:
            items.append(current)
        double = text[i + 1:i + 2] == '-'
        current, i = ('-', i + 2) if double else ('', i + 1)
    if current:
        items.append(current)
    return [[f.lstrip(' ') for f in item.split(',') if f][:16] for item in items[:64]]


def expect_dbus_error(name, call, *args, **options):
    with pytest.raises(dbus.exceptions.DBusException) as caught:
        call(*args, **options)
    assert caught.value.get_dbus_name() == name
    return caught.value.get_dbus_message()


# Command, pattern of its information line on the default modem.
AT_CASES = [
    ('AT+CFUN?', r'\+CFUN: 1'),
    ('at+cfun?', r'\+CFUN: 1'),
    ('AT+SPIMEI?', r'\+SPIMEI: \d{15}'),
    ('AT+CCID', r'\+CCID: 898601\d{14}'),
    ('AT+CIMI', r'46001\d{10}'),
    ('AT+CGEQOSRDP', r'\+CGEQOSRDP: 1,9,0,0,0,0,[1-9]\d*,[1-9]\d*'),
    ('AT+SPLBAND=0', r'\+SPLBAND: 0,0,0,0,0'),
    ('AT+SPLBAND=3', r'\+SPLBAND: 0,0,0,0'),
]


def test_at_replies_are_framed_and_unknown_commands_answer_error(sim):
    for command, pattern in AT_CASES:
        assert re.fullmatch(pattern, ok_line(sim.at(command))), command
    for command in ('AT+CGACT=0,1', 'AT+CNMI=3,2,0,1,0', 'AT+CNMI=3,1,0,1,0', 'AT+SFUN=5', 'AT+SFUN=4'):
        assert sim.at(command) == '\r\nOK\r\n', command
    for command in ('AT+NOSUCH', 'AT+CFUN=7', 'AT+SPLBAND=1,0,256,0,5', 'AT+SPENGMD=0,14,9', ''):
        assert sim.at(command) == '\r\nERROR\r\n', command
    assert sim.state()['Cnmi'] == '3,1,0,1,0'


def test_airplane_mode_shows_in_cfun_and_online(sim):
    sim.call('/ril_0', MODEM, 'SetProperty', 'Online', dbus.Boolean(False, variant_level=1))
    assert ok_line(sim.at('AT+CFUN?')) == '+CFUN: 0'
    assert ok_line(sim.at('AT+CFUN?', '/ril_1')) == '+CFUN: 1'
    assert sim.at('AT+CFUN=1') == '\r\nOK\r\n'
    assert bool(sim.call('/ril_0', MODEM, 'GetProperties')['Online'])
    expect_dbus_error('org.ofono.Error.InvalidArguments', sim.call, '/ril_0', MODEM, 'SetProperty',
                      'Online', dbus.String('no', variant_level=1))


def test_engineering_replies_hold_the_cell_at_the_positions_cellgate_reads(sim):
    nr_reply = sim.at('AT+SPENGMD=0,14,1')
    nr = split_engineering(nr_reply)
    assert len(nr_reply.strip()) > 100 and len(nr) >= 16
    assert [nr[k][0] for k in (0, 1, 2, 3, 4, 15)] == ['78', '633984', '401', '-8550', '-1050', '1850']

    lte_reply = sim.at('AT+SPENGMD=0,6,0')
    lte = split_engineering(lte_reply)
    assert len(lte_reply.strip()) > 100 and len(lte) >= 34
    assert [lte[k][0] for k in (0, 1, 2, 3, 4, 33)] == ['3', '1650', '123', '-9200', '-1100', '1250']

    # NR neighbours are read column-wise from six items of equal length.
    columns = split_engineering(sim.at('AT+SPENGMD=0,14,2'))
    assert len(columns) >= 6 and len({len(columns[k]) for k in range(6)}) == 1
    assert all(int(a) and int(p) for a, p in zip(columns[1], columns[2]))
    # LTE neighbours are read row-wise, the band in field 12.
    rows = split_engineering(sim.at('AT+SPENGMD=0,6,6'))
    assert rows and all(len(row) >= 13 and int(row[0]) and int(row[1]) for row in rows)
    assert {row[12] for row in rows} <= {'1', '3'}

    # The engineering reply follows the serving cell a test sets.
    sim.control.SetServingCell('/ril_0', 'lte', 41, 'uint32')
    lte = split_engineering(sim.at('AT+SPENGMD=0,6,0'))
    assert (lte[0][0], lte[1][0]) == ('41', '40936')


def test_busy_error_is_answered_then_clears(sim):
    sim.control.QueueAtError('/ril_0', 'AT+CFUN?', BUSY, 'Operation already in progress', 2)
    assert ok_line(sim.at('AT+CIMI'))           # other commands are not affected
    for _ in range(2):
        assert 'Operation already in progress' in expect_dbus_error(BUSY, sim.at, 'AT+CFUN?')
    assert ok_line(sim.at('AT+CFUN?')) == '+CFUN: 1'
    assert list(sim.control.GetAtLog('/ril_0')) == ['AT+CIMI', 'AT+CFUN?', 'AT+CFUN?', 'AT+CFUN?']

    # Modem "" and command "" match anything, once here.
    sim.control.QueueAtError('', '', 'org.ofono.Error.Failed', 'connection closed', 1)
    expect_dbus_error('org.ofono.Error.Failed', sim.at, 'AT', '/ril_1')
    assert sim.at('AT', '/ril_1') == '\r\nOK\r\n'


def test_data_card_follows_set_data_card_and_logs_the_calls(sim):
    manager = dbus.Interface(sim.bus.get_object('org.ofono', '/'), 'org.ofono.Manager')
    assert manager.GetDataCard() == '/ril_0'
    manager.SetDataCard(dbus.ObjectPath('/ril_1'))
    assert manager.GetDataCard() == '/ril_1'

    expect_dbus_error('org.ofono.Error.InvalidArguments', manager.SetDataCard, dbus.ObjectPath('/ril_7'))
    sim.control.FailNext('org.ofono.Manager.SetDataCard', 'org.ofono.Error.Failed', 'Operation failed')
    expect_dbus_error('org.ofono.Error.Failed', manager.SetDataCard, dbus.ObjectPath('/ril_0'))
    assert manager.GetDataCard() == '/ril_1'

    sets = [row[3] for row in sim.control.GetCallLog() if row[2] == 'SetDataCard']
    assert sets == ['"/ril_1"', '"/ril_7"', '"/ril_0"']

    sim.control.SetDataCardState('')
    expect_dbus_error('org.ofono.Error.NotFound', manager.GetDataCard)


@pytest.mark.parametrize('sim', [{'DataCard': ''}], indirect=True)
def test_started_without_data_card(sim):
    expect_dbus_error('org.ofono.Error.NotFound', sim.call, '/', 'org.ofono.Manager', 'GetDataCard')


def captured_serving_cells():
    '''The printed replies of the capture, without their first line.'''
    sections = SERVING_CELL_CAPTURE.read_text().strip().split('\n\n')
    return [section.split('\n', 2)[2] + '\n' for section in sections]


@pytest.mark.parametrize('index, technology, band, band_type', [
    (0, 'nr', 78, 'int32'),
    (1, 'lte', 3, 'byte'),
    (2, 'lte', 41, 'uint32'),
])
def test_serving_cell_as_printed_by_dbus_send(sim, index, technology, band, band_type):
    sim.control.SetServingCell('/ril_0', technology, band, band_type)
    printed = subprocess.run(
        ['dbus-send', '--system', '--dest=org.ofono', '--print-reply', '/ril_0',
         'org.ofono.NetworkMonitor.GetServingCellInformation'],
        capture_output=True, text=True, timeout=10, check=True).stdout
    body = printed.split('\n', 1)[1]
    assert f'string "{technology}"' in body
    assert re.search(rf'string "Band"\n\s+variant\s+{band_type} {band}\n', body)
    if SERVING_CELL_CAPTURE.exists():
        assert body == captured_serving_cells()[index]


def test_incoming_message_signal_and_send_message(sim):
    received = []
    sim.bus.add_signal_receiver(
        lambda text, info, path: received.append((path, str(text), {str(k): str(v) for k, v in info.items()})),
        signal_name='IncomingMessage', dbus_interface='org.ofono.MessageManager',
        bus_name='org.ofono', path_keyword='path')
    sim.control.EmitIncomingMessage('/ril_1', '验证码 1234', {'Sender': '+8613800138000'})
    deadline = time.monotonic() + 5
    while not received and time.monotonic() < deadline:
        GLib.MainContext.default().iteration(False) or time.sleep(0.01)
    assert received == [('/ril_1', '验证码 1234', {'Sender': '+8613800138000'})]

    send = dbus.Interface(sim.bus.get_object('org.ofono', '/ril_0'), 'org.ofono.MessageManager').SendMessage
    sim.control.FailNext('org.ofono.MessageManager.SendMessage', 'org.ofono.Error.Failed', 'Operation failed')
    expect_dbus_error('org.ofono.Error.Failed', send, '10010', 'CXLL')
    assert [send('10010', 'CXLL'), send('10010', 'CXYE')] == ['/ril_0/message_01', '/ril_0/message_02']
    expect_dbus_error('org.ofono.Error.InvalidFormat', send, '', 'text')


def test_band_and_cell_locks_are_kept_and_reported(sim):
    for command in ('AT+SFUN=5', 'AT+SPLBAND=2,0,0,0,0', 'AT+SPLBAND=1,0,256,0,5,0',
                    'AT+SPLBAND=2,1,0,384,0', 'AT+SFUN=4'):
        assert sim.at(command) == '\r\nOK\r\n', command
    assert ok_line(sim.at('AT+SPLBAND=0')) == '+SPLBAND: 0,256,0,5,0'
    assert ok_line(sim.at('AT+SPLBAND=3')) == '+SPLBAND: 1,0,384,0'
    assert ok_line(sim.at('AT+SPLBAND=0', '/ril_1')) == '+SPLBAND: 0,0,0,0,0'

    assert sim.at('AT+SPLBAND=1,0,0,0,0,0') == '\r\nOK\r\n'
    assert ok_line(sim.at('AT+SPLBAND=0')) == '+SPLBAND: 0,0,0,0,0'
    assert ok_line(sim.at('AT+SPLBAND=3')) == '+SPLBAND: 1,0,384,0'

    assert sim.at('AT+SPFORCEFRQ=16,2,633984,401') == '\r\nOK\r\n'
    assert sim.at('AT+SPFORCEFRQ=16,2,,') == '\r\nERROR\r\n'
    assert (sim.state()['NrCellLock'], sim.state()['LteCellLock']) == ('633984,401', '')
    assert sim.at('AT+SPFORCEFRQ=16,0') == '\r\nOK\r\n'
    state = sim.state()
    assert state['NrCellLock'] == '' and bool(state['RadioOn'])
    assert list(state['CellLockCommands']) == ['AT+SPFORCEFRQ=16,2,633984,401', 'AT+SPFORCEFRQ=16,0']


def test_held_reply_leaves_the_simulator_responsive(sim):
    sim.control.SetAtDelay(30)
    started = time.monotonic()
    with pytest.raises(dbus.exceptions.DBusException) as caught:
        sim.call('/ril_0', MODEM, 'SendAtcmd', 'AT+CSQ', timeout=0.5)
    assert caught.value.get_dbus_name() == 'org.freedesktop.DBus.Error.NoReply'
    assert list(sim.control.GetAtLog('/ril_0')) == ['AT+CSQ']
    assert time.monotonic() - started < 3
    sim.control.SetAtDelay(0)
    assert ok_line(sim.at('AT+CSQ')).startswith('+CSQ: ')
