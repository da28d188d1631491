"""pytds (Debian's python3-tds) against erpsim --demo: parameters, procedures with output,
prepared statements, transactions seen from a second connection, a cancel followed by a good
query, a pool of one whose connection is reset when it is handed out again, and encryption of
the whole connection and of the login alone, with the certificate checked.

Usage: python3 pytds_cases.py ERPSIM_BINARY
"""
import datetime
import decimal
import os
import re
import shutil
import subprocess
import sys
import tempfile
import traceback
import uuid

import pytds
import pytds.tds_base

GUID = uuid.UUID('6F9619FF-8B86-D011-B42D-00C04FC964FF')


# The certificate erpsim shows, written out for the client to trust.
CERTIFICATE = os.path.join(tempfile.mkdtemp(prefix='erpsim-pytds-'), 'erpsim.pem')


def start_erpsim(binary):
    child = subprocess.Popen([binary, '--port', '0', '--demo', '--write-certificate', CERTIFICATE],
                             stdout=subprocess.PIPE, text=True)
    line = child.stdout.readline()
    match = re.search(r'listening on [\d.]+:(\d+)', line)
    if not match:
        child.kill()
        raise RuntimeError('erpsim did not say where it listens: ' + line)
    return child, int(match.group(1))


def connect(port, **options):
    settings = dict(server='127.0.0.1', port=port, user='quelvo', password='quelvo', database='ERP',
                    autocommit=True, login_timeout=5, appname='pytds-test')
    settings.update(options)
    return pytds.connect(**settings)


def parameters(port):
    with connect(port) as conn, conn.cursor() as cur:
        when = datetime.datetime(2024, 1, 2, 3, 4, 5, 123000)
        cur.execute('SELECT %s + 1, %s, %s, %s, %s, %s, %s, %s, %s',
                    (41, 'Žluťoučký kůň', decimal.Decimal('-12.345'), when, datetime.date(2024, 2, 29),
                     GUID, True, pytds.Binary(b'\x00\x01\xfe'), None))
        assert cur.fetchall() == [(42, 'Žluťoučký kůň', decimal.Decimal('-12.345'), when, datetime.date(2024, 2, 29),
                                   GUID, True, b'\x00\x01\xfe', None)], 'values'
        cur.execute('SELECT Nazev FROM hvw_ClientsOrganizace WHERE CisloOrg = %(c)s', {'c': 100})
        assert cur.fetchall() == [('Nábytek Novák s.r.o.',)], 'view'
        cur.execute('CREATE TABLE T_Pytds_Many (ID int NOT NULL, Name nvarchar(20))')
        cur.executemany('INSERT INTO T_Pytds_Many VALUES (%s, %s)', [(1, 'jedna'), (2, 'dvě')])
        cur.execute('SELECT ID, Name FROM T_Pytds_Many ORDER BY ID')
        assert cur.fetchall() == [(1, 'jedna'), (2, 'dvě')], 'executemany'


def procedure_with_output(port):
    with connect(port) as conn, conn.cursor() as cur:
        cur.execute('CREATE PROCEDURE p_Pytds @a int, @b int OUTPUT AS BEGIN SET @b = 2 * @a RETURN 7 END')
        result = cur.callproc('p_Pytds', (21, pytds.output(param_type='int')))
        assert (list(result), cur.get_proc_return_status()) == ([21, 42], 7), (result, cur.get_proc_return_status())


def prepared_statements(port):
    with connect(port) as conn, conn.cursor() as cur:
        cur.callproc('sp_prepexec', (pytds.output(param_type='int'), '@a int', 'SELECT @a * 2', 2))
        assert cur.fetchall() == [(4,)], 'prepexec'
        while cur.nextset():
            pass
        handle = cur.get_proc_outputs()[0]
        cur.callproc('sp_execute', (handle, 5))
        assert cur.fetchall() == [(10,)], 'execute'
        cur.callproc('sp_unprepare', (handle,))
        try:
            cur.callproc('sp_execute', (handle, 5))
            raise AssertionError('an unprepared handle still ran')
        except pytds.Error as e:
            assert e.msg_no == 8179, e


def transactions_seen_from_another_connection(port, tds_version=None):
    version = {} if tds_version is None else {'tds_version': tds_version}
    with connect(port, autocommit=False, **version) as conn, connect(port) as other:
        cur, seen = conn.cursor(), other.cursor()
        table = 'T_Pytds_Tx%d' % (tds_version or 0)
        cur.execute('CREATE TABLE %s (ID int NOT NULL)' % table)
        cur.execute('INSERT INTO %s VALUES (%%s)' % table, (1,))
        try:
            seen.execute('SET LOCK_TIMEOUT 100 SELECT COUNT(*) FROM %s' % table)
            raise AssertionError('the other connection saw an uncommitted table')
        except pytds.OperationalError as e:
            assert e.msg_no == 1222, e
        conn.commit()
        cur.execute('INSERT INTO %s VALUES (%%s)' % table, (2,))
        conn.rollback()
        seen.execute('SELECT ID FROM %s' % table)
        assert seen.fetchall() == [(1,)], 'committed rows only'
        # A transaction that has only read keeps no one waiting (READ COMMITTED).
        cur.execute('SELECT COUNT(*) FROM %s' % table)
        seen.execute('SET LOCK_TIMEOUT 100 SELECT COUNT(*) FROM %s' % table)
        assert seen.fetchall() == [(1,)], 'a reader waited for a transaction that had only read'


def cancel_then_good_query(port):
    with connect(port, timeout=0.5) as conn, conn.cursor() as cur:
        try:
            cur.execute('SET NOCOUNT ON DECLARE @i int = 0 WHILE @i < 100000000 SET @i = @i + 1')
            raise AssertionError('the loop was not cut short')
        except (TimeoutError, pytds.tds_base.TimeoutError):
            pass
        cur.execute('SELECT 1')
        assert cur.fetchall() == [(1,)], 'after the cancel'


def pool_of_one_with_a_reset(port):
    with connect(port, pooling=True) as conn, conn.cursor() as cur:
        cur.execute('CREATE TABLE #Mine (ID int) SET LOCK_TIMEOUT 1234 SELECT @@SPID')
        spid = cur.fetchall()[0][0]
    # The pooled connection comes back, reset with sp_reset_connection.
    with connect(port, pooling=True) as conn, conn.cursor() as cur:
        cur.execute("SELECT @@SPID, OBJECT_ID(N'tempdb..#Mine'), @@LOCK_TIMEOUT")
        assert cur.fetchall() == [(spid, None, -1)], 'reset'


def encrypted(port, login_only):
    with connect(port, cafile=CERTIFICATE, validate_host=True, enc_login_only=login_only) as conn, \
            conn.cursor() as cur:
        cur.execute('SELECT Nazev FROM hvw_ClientsOrganizace WHERE CisloOrg = %s', (100,))
        assert cur.fetchall() == [('Nábytek Novák s.r.o.',)], 'view'


CASES = [
    ('parameters, a view queried with one, executemany', parameters),
    ('a procedure with OUTPUT and its return status', procedure_with_output),
    ('sp_prepexec, sp_execute, sp_unprepare', prepared_statements),
    ('transactions seen from another connection', transactions_seen_from_another_connection),
    ('... over TDS 7.1, where they are SQL batches',
     lambda port: transactions_seen_from_another_connection(port, pytds.tds_base.TDS71)),
    ('a time-out (cancel), then a good query', cancel_then_good_query),
    ('a pool of one with a reset in between', pool_of_one_with_a_reset),
    ('the whole connection encrypted, the certificate checked', lambda port: encrypted(port, False)),
    ('the login alone encrypted, the rest in clear', lambda port: encrypted(port, True)),
]


def main():
    child, port = start_erpsim(sys.argv[1])
    failed = 0
    try:
        for name, run in CASES:
            try:
                run(port)
                print('ok - ' + name)
            except Exception:  # a failed case is reported and the next one runs
                failed += 1
                print('not ok - %s: %s' % (name, traceback.format_exc()))
    finally:
        child.terminate()
        child.wait()
        shutil.rmtree(os.path.dirname(CERTIFICATE), ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
