// Node's tedious against erpsim --demo: parameters, procedures with output, prepared
// statements, transactions seen from a second connection, cancels followed by a good
// query, a reset, the set-up batch's options, and encryption in TDS 7 and TDS 8 with the
// certificate checked. Usage: node tedious_cases.js ERPSIM_BINARY
'use strict';

const { assert, requireOrSkip, runCases, sleep } = require('./harness');

const { Connection, Request, TYPES } = requireOrSkip('tedious');

// A connection whose log-in and set-up batch (SET options, as tedious sends them) gave no
// error: tedious would pass over one.
function connect(port, options = {}) {
  const connection = new Connection({
    server: '127.0.0.1',
    authentication: { type: 'default', options: { userName: 'quelvo', password: 'quelvo' } },
    options: { port, database: 'ERP', encrypt: false, appName: 'tedious-test', ...options },
  });
  const errors = [];
  connection.on('errorMessage', (e) => errors.push(e.message));
  return new Promise((resolve, reject) => {
    connection.connect((err) => {
      if (!err && errors.length) err = new Error(`the set-up batch failed: ${errors.join('; ')}`);
      if (err) reject(err);
      else resolve(connection);
    });
  });
}

// Runs a request; resolves to its rows (arrays of values), output parameters and return status.
function run(connection, sql, params = [], how = 'execSql') {
  return new Promise((resolve, reject) => {
    const result = { rows: [], outputs: {}, status: undefined };
    const request = new Request(sql, (err) => (err ? reject(err) : resolve(result)));
    for (const [name, type, value, options] of params) {
      if (options && options.output) request.addOutputParameter(name, type, value, options);
      else request.addParameter(name, type, value, options);
    }
    request.on('row', (columns) => result.rows.push(columns.map((c) => c.value)));
    request.on('returnValue', (name, value) => { result.outputs[name] = value; });
    request.on('doneProc', (rowCount, more, status) => { result.status = status; });
    connection[how](request);
  });
}

const batch = (connection, sql) => run(connection, sql, [], 'execSqlBatch');

async function parametersOfEveryType(port) {
  const c = await connect(port);
  const guid = '6F9619FF-8B86-D011-B42D-00C04FC964FF';
  const when = new Date(Date.UTC(2024, 0, 2, 3, 4, 5, 500));
  const { rows } = await run(c,
    'SELECT @i + 1, @big, @s, @v, @n, @m, @f, @b, @g, @x, @d, @day, @d2, @nul',
    [['i', TYPES.Int, 41], ['big', TYPES.BigInt, '9007199254740993'], ['s', TYPES.NVarChar, 'Žluťoučký kůň 😀'],
     ['v', TYPES.VarChar, 'Plzeň'], ['n', TYPES.Decimal, 12.345, { precision: 10, scale: 3 }],
     ['m', TYPES.Money, -1234.5678], ['f', TYPES.Float, 0.1], ['b', TYPES.Bit, true],
     ['g', TYPES.UniqueIdentifier, guid], ['x', TYPES.VarBinary, Buffer.from([0, 1, 254])],
     ['d', TYPES.DateTime, when], ['day', TYPES.Date, new Date(Date.UTC(2024, 1, 29))],
     ['d2', TYPES.DateTime2, when, { scale: 7 }], ['nul', TYPES.Int, null]]);
  c.close();
  assert.deepStrictEqual(rows.length, 1);
  const [i, big, s, v, n, m, f, b, g, x, d, day, d2, nul] = rows[0];
  assert.deepStrictEqual([i, big, s, v, n, m, f, b, g.toUpperCase()], [42, '9007199254740993', 'Žluťoučký kůň 😀',
    'Plzeň', 12.345, -1234.5678, 0.1, true, guid]);
  assert.deepStrictEqual(x, Buffer.from([0, 1, 254]));
  assert.deepStrictEqual([d.toISOString(), day.toISOString(), d2.toISOString(), nul],
    [when.toISOString(), '2024-02-29T00:00:00.000Z', when.toISOString(), null]);
}

async function aViewWithAParameter(port) {
  const c = await connect(port);
  const { rows } = await run(c, 'select Nazev from hvw_ClientsOrganizace where CisloOrg = @c', [['c', TYPES.Int, 100]]);
  c.close();
  assert.deepStrictEqual(rows, [['Nábytek Novák s.r.o.']]);
}

async function aProcedureWithOutputAndStatus(port) {
  const c = await connect(port);
  await batch(c, 'CREATE PROCEDURE p_Twice @a int, @b int OUTPUT, @label nvarchar(20) = N\'dvakrát\' OUTPUT ' +
                 'AS BEGIN SELECT @a AS a SET @b = 2 * @a SET @label = @label + N\'!\' RETURN 7 END');
  const r = await run(c, 'p_Twice', [['a', TYPES.Int, 21], ['b', TYPES.Int, null, { output: true }],
                                     ['label', TYPES.NVarChar, 'třikrát', { output: true, length: 20 }]],
                'callProcedure');
  c.close();
  assert.deepStrictEqual([r.rows, r.outputs, r.status], [[[21]], { b: 42, label: 'třikrát!' }, 7]);
}

async function preparedStatements(port) {
  const c = await connect(port);
  const results = [];
  const request = new Request('SELECT @a * 2', () => {});
  request.addParameter('a', TYPES.Int);
  request.on('row', (columns) => results.push(columns[0].value));
  await new Promise((resolve, reject) => {
    request.once('prepared', resolve);
    request.once('error', reject);
    c.prepare(request);
  });
  for (const a of [2, 5]) {
    await new Promise((resolve, reject) => {
      request.callback = (err) => (err ? reject(err) : resolve());
      c.execute(request, { a });
    });
  }
  await new Promise((resolve, reject) => {
    request.callback = (err) => (err ? reject(err) : resolve());
    c.unprepare(request);
  });
  c.close();
  assert.deepStrictEqual(results, [4, 10]);
}

function inTransaction(c, work) {
  return new Promise((resolve, reject) => {
    c.beginTransaction((err) => (err ? reject(err) : work().then(resolve, reject)));
  });
}
const tm = (c, method, name) => new Promise((resolve, reject) => c[method]((err) => (err ? reject(err) : resolve()), name));

async function transactionsSeenFromAnotherConnection(port) {
  const c = await connect(port);
  const other = await connect(port);
  await batch(c, 'CREATE TABLE T_Tedious (ID int NOT NULL)');
  await inTransaction(c, async () => {
    await run(c, 'INSERT INTO T_Tedious VALUES (@id)', [['id', TYPES.Int, 1]]);
    await tm(c, 'saveTransaction', 'before_two');
    await run(c, 'INSERT INTO T_Tedious VALUES (@id)', [['id', TYPES.Int, 2]]);
    await tm(c, 'rollbackTransaction', 'before_two');
    await run(c, 'INSERT INTO T_Tedious VALUES (@id)', [['id', TYPES.Int, 3]]);
    // The other connection does not see uncommitted rows: it waits, here no longer than 100 ms.
    await assert.rejects(batch(other, 'SET LOCK_TIMEOUT 100 SELECT COUNT(*) FROM T_Tedious'), { number: 1222 });
    await tm(c, 'commitTransaction');
  });
  await inTransaction(c, async () => {
    await run(c, 'INSERT INTO T_Tedious VALUES (@id)', [['id', TYPES.Int, 4]]);
    await tm(c, 'rollbackTransaction');
  });
  const seen = await batch(other, 'SELECT ID FROM T_Tedious ORDER BY ID');
  const trancount = await batch(c, 'SELECT @@TRANCOUNT');
  c.close();
  other.close();
  assert.deepStrictEqual([seen.rows, trancount.rows], [[[1], [3]], [[0]]]);
}

// A request cancelled by `cancel(request)`: rejected as cancelled, and the connection serves
// the next request.
async function cancelThenGoodQuery(port, sql, cancel, options = {}) {
  const c = await connect(port, options);
  const rejected = new Promise((resolve) => {
    const request = new Request(sql, (err) => resolve(err));
    cancel(request);
    c.execSqlBatch(request);
  });
  const err = await rejected;
  const next = await run(c, 'SELECT 1');
  c.close();
  assert.ok(err && (err.code === 'ECANCEL' || err.code === 'ETIMEOUT'), `not cancelled: ${err}`);
  assert.deepStrictEqual(next.rows, [[1]]);
}

const kLongLoop = 'SET NOCOUNT ON DECLARE @i int = 0 WHILE @i < 100000000 SET @i = @i + 1';
const kLongRows = 'SELECT a.CisloOrg FROM TabCisOrg a, TabCisOrg b, TabCisOrg c, TabCisOrg d, TabCisOrg e, TabCisOrg f, TabCisOrg g';

async function aResetConnection(port) {
  const c = await connect(port);
  await batch(c, 'CREATE TABLE #Mine (ID int) SET LOCK_TIMEOUT 1234 SET XACT_ABORT ON BEGIN TRAN');
  await new Promise((resolve, reject) => c.reset((err) => (err ? reject(err) : resolve())));
  const { rows } = await batch(c, "SELECT OBJECT_ID(N'tempdb..#Mine'), @@LOCK_TIMEOUT, @@TRANCOUNT");
  c.close();
  assert.deepStrictEqual(rows, [[null, -1, 0]]);
}

async function theSetUpBatchAppliesItsOptions(port) {
  const c = await connect(port, { enableConcatNullYieldsNull: false, connectionIsolationLevel: 4 });
  const { rows } = await batch(c, "SELECT N'a' + NULL");
  c.close();
  assert.deepStrictEqual(rows, [['a']]);
}

// tedious checks the certificate against the one erpsim wrote out, and the host name.
async function encrypted(port, server, encrypt, tlsVersion) {
  const c = await connect(port, { encrypt, trustServerCertificate: false,
                                  cryptoCredentialsDetails: { ca: server.certificate } });
  const { rows } = await run(c, 'SELECT 1 + 1');
  // TDS 8 wraps the socket itself; TDS 7 runs TLS inside tedious's message layer.
  const tls = encrypt === 'strict' ? c.socket : c.messageIo.securePair.cleartext;
  const version = tls.getProtocol();
  c.close();
  assert.deepStrictEqual(rows, [[2]]);
  assert.strictEqual(version, tlsVersion);
}

async function anotherNameIsRefused(port, server) {
  await assert.rejects(connect(port, { encrypt: true, serverName: 'erp.example.com',
                                       cryptoCredentialsDetails: { ca: server.certificate } }),
                       /erp\.example\.com/);
}

runCases(process.argv[2], [
  ['parameters of every type travel both ways', parametersOfEveryType],
  ['a view queried with a parameter', aViewWithAParameter],
  ['a procedure by name: input, OUTPUT with a default, return status', aProcedureWithOutputAndStatus],
  ['a statement prepared once, executed twice, unprepared', preparedStatements],
  ['transactions with a savepoint, seen from another connection', transactionsSeenFromAnotherConnection],
  ['a cancelled loop, then a good query', (port) => cancelThenGoodQuery(port, kLongLoop, (r) => sleep(300).then(() => r.cancel()))],
  ['a cancelled row stream, then a good query', (port) => cancelThenGoodQuery(port, kLongRows, (r) => r.once('row', () => r.cancel()))],
  ['a request time-out, then a good query', (port) => cancelThenGoodQuery(port, kLongLoop, () => {}, { requestTimeout: 300 })],
  ['a reset drops temporary tables, SET options and the open transaction', aResetConnection],
  ['the set-up batch applies its options', theSetUpBatchAppliesItsOptions],
  ['encrypted, as SQL Server does for TDS 7 clients: TLS 1.2 in PRELOGIN packets',
   (port, server) => encrypted(port, server, true, 'TLSv1.2')],
  ['TDS 8 ("strict"): TLS 1.3 before the first packet', (port, server) => encrypted(port, server, 'strict', 'TLSv1.3')],
  ['a certificate for another name is refused', anotherNameIsRefused],
]);
