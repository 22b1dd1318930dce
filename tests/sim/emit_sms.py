'''Has the simulated modem announce new SMS messages, as if they had just arrived.

    DBUS_SYSTEM_BUS_ADDRESS=... /usr/bin/python3 tests/sim/emit_sms.py SENDER TEXT [SENDER TEXT ...]
'''

import sys

import dbus


def main(args):
    if len(args) < 2 or len(args) % 2:
        sys.exit(__doc__)
    control = dbus.Interface(dbus.SystemBus().get_object('org.ofono', '/'), 'org.cellgate.SimControl')
    for sender, text in zip(args[::2], args[1::2]):
        control.EmitIncomingMessage('/ril_0', text, dbus.Dictionary({'Sender': sender}, signature='sv'))


if __name__ == '__main__':
    main(sys.argv[1:])
