-- The ERP database as Quelvo meets it: the tables its import batch reads and writes, the six
-- views its list actions export and the stored procedures the batch calls.
-- Runs on erpsim at start and installs the same database on SQL Server 2016 or later
-- (run it in an empty database). Batches are separated by GO lines.
--
-- Times: every table keeps DatPorizeni (row created) and DatZmeny (last change by a
-- procedure); a view's CasAktualizace is the later of the two.

-- Countries; organisations refer to them by ISOKod, the order document by ID.
CREATE TABLE TabZeme (
  ID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  ISOKod nvarchar(3) NOT NULL,
  ISOKod3 char(3) NULL,
  ISOCislo smallint NULL,
  Nazev nvarchar(100) NOT NULL,
  NazevAnglicky varchar(100) NULL,
  ClenEU bit NOT NULL DEFAULT 0,
  Predvolba varchar(6) NULL,
  DatPorizeni datetime NOT NULL DEFAULT GETDATE(),
  DatZmeny datetime NULL
)
GO

-- Currencies with their rate to the home currency CZK: Kurz crowns for JednotkaMeny units.
CREATE TABLE TabKodMen (
  ID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  Kod nvarchar(3) NOT NULL,
  Nazev nvarchar(50) NOT NULL,
  Symbol nchar(3) NULL,
  Kurz numeric(19,6) NOT NULL DEFAULT 1,
  JednotkaMeny int NOT NULL DEFAULT 1,
  KurzFixni real NULL,
  DesetinnaMista tinyint NOT NULL DEFAULT 2,
  DatumKurzu date NULL,
  DatPorizeni datetime NOT NULL DEFAULT GETDATE(),
  DatZmeny datetime NULL
)
GO

-- Organisations: customers, and their delivery places (NadrizenaOrg = the customer's
-- CisloOrg). CisloOrg is unique over both. A blocked organisation gets no new order
-- (hp_InsertHlavickyOZ).
CREATE TABLE TabCisOrg (
  ID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  CisloOrg int NOT NULL,
  NadrizenaOrg int NULL,
  Nazev nvarchar(100) NOT NULL,
  DruhyNazev nvarchar(100) NULL,
  Ulice nvarchar(100) NULL,
  PSC nvarchar(10) NULL,
  Misto nvarchar(100) NULL,
  IdZeme nvarchar(3) NULL,
  ICO varchar(20) NULL,
  DIC varchar(20) NULL,
  Blokovano bit NOT NULL DEFAULT 0,
  LimitKreditu money NULL,
  SplatnostDni smallint NULL,
  Sleva numeric(5,2) NULL,
  Obrat bigint NULL,
  Guid uniqueidentifier NULL,
  DatumZalozeni date NULL,
  DatPorizeni datetime NOT NULL DEFAULT GETDATE(),
  DatZmeny datetime NULL
)
GO

-- Contact persons, found by their number Cislo.
CREATE TABLE TabCisKOs (
  ID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  Cislo int NOT NULL,
  CisloOrg int NULL,
  Jmeno nvarchar(50) NULL,
  Prijmeni nvarchar(50) NOT NULL,
  Email nvarchar(100) NULL,
  Telefon nvarchar(30) NULL,
  DatPorizeni datetime NOT NULL DEFAULT GETDATE(),
  DatZmeny datetime NULL
)
GO

-- Goods groups. A group with Cislovat = 1 numbers its goods cards:
-- Prefix + the counter PosledniCislo + 1, left-padded with zeros to DelkaCisla digits.
CREATE TABLE TabSkupinyZbozi (
  SkupZbo nvarchar(3) NOT NULL PRIMARY KEY,
  Nazev nvarchar(100) NOT NULL,
  Cislovat bit NOT NULL DEFAULT 0,
  Prefix nvarchar(10) NULL,
  DelkaCisla tinyint NOT NULL DEFAULT 5,
  PosledniCislo int NOT NULL DEFAULT 0,
  DatPorizeni datetime NOT NULL DEFAULT GETDATE(),
  DatZmeny datetime NULL
)
GO

-- Goods cards.
CREATE TABLE TabKmenZbozi (
  ID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  SkupZbo nvarchar(3) NOT NULL,
  RegCis nvarchar(30) NULL,
  Nazev1 nvarchar(100) NOT NULL,
  Nazev2 nvarchar(100) NULL,
  MJEvidence nvarchar(10) NULL,
  Hmotnost numeric(19,6) NULL,
  Objem real NULL,
  CenaProdejni money NULL,
  EAN char(13) NULL,
  CelniNomenklatura nvarchar(20) NULL,
  KusuVBaleni smallint NULL,
  ProdanoCelkem bigint NULL,
  Obrazek varbinary(max) NULL,
  Zavedeno datetime2(3) NULL,
  DatPorizeni datetime NOT NULL DEFAULT GETDATE(),
  DatZmeny datetime NULL
)
GO

-- Attributes of goods cards kept outside the card (hp_KVazbyImport fills them for a final
-- product from the _Vyssi_ columns of TabKvazbyImp_EXT).
CREATE TABLE TabKmenZbozi_EXT (
  ID int NOT NULL PRIMARY KEY,
  _NazevAnglicky nvarchar(100) NULL,
  _ProductGroupID int NULL,
  _GTIN nvarchar(14) NULL
)
GO

-- Stock records: one goods card in one warehouse. A blocked record takes no new document
-- line (hp_InsertPolozkyOZ); DuvodBlokace says why.
CREATE TABLE TabStavSkladu (
  ID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  IDKmenZbozi int NOT NULL,
  IDSklad nvarchar(30) NOT NULL,
  Mnozstvi numeric(19,6) NOT NULL DEFAULT 0,
  Blokovano bit NOT NULL DEFAULT 0,
  DuvodBlokace nvarchar(255) NULL,
  DatPorizeni datetime NOT NULL DEFAULT GETDATE(),
  DatZmeny datetime NULL
)
GO

-- Product groups of the order system; a code may have inactive predecessors.
CREATE TABLE GTABProductGroup (
  ID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  ProductGroupCode nvarchar(30) NOT NULL,
  Nazev nvarchar(100) NULL,
  Aktivni bit NOT NULL DEFAULT 1,
  DatPorizeni datetime NOT NULL DEFAULT GETDATE()
)
GO

-- Document kinds: a document series of one movement kind. OsvobozenaPlneni is the tax
-- exemption its lines take; ZakazkaAutomaticky gives every new document an order number.
CREATE TABLE TabDruhDokZbo (
  ID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  RadaDokladu nvarchar(3) NOT NULL,
  DruhPohybuZbo tinyint NOT NULL,
  Nazev nvarchar(100) NOT NULL,
  OsvobozenaPlneni int NOT NULL DEFAULT 0,
  ZakazkaAutomaticky bit NOT NULL DEFAULT 1,
  DatPorizeni datetime NOT NULL DEFAULT GETDATE()
)
GO

-- Document headers (orders are movement kind 9). Sums after discounts, kept by
-- hp_VypCenOZPolozek_IDDokladu.
CREATE TABLE TabDokladyZbozi (
  ID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  RadaDokladu nvarchar(3) NOT NULL,
  DruhPohybuZbo tinyint NOT NULL,
  PoradoveCislo int NOT NULL,
  CisloZakazky nvarchar(15) NULL,
  IDSklad nvarchar(30) NULL,
  CisloOrg int NULL,
  MistoUrceni int NULL,
  Mena nvarchar(3) NOT NULL,
  Kurz numeric(19,6) NOT NULL DEFAULT 1,
  JednotkaMeny int NOT NULL DEFAULT 1,
  KurzEuro numeric(19,6) NULL,
  Vstupnicena tinyint NOT NULL DEFAULT 0,
  Poznamka nvarchar(max) NULL,
  Text3 nvarchar(max) NULL,
  StredNaklad nvarchar(30) NULL,
  NavaznaObjednavka nvarchar(50) NULL,
  KontaktZam int NULL,
  KontaktOsoba int NULL,
  ParovaciZnak nvarchar(30) NULL,
  SumaKc numeric(19,6) NOT NULL DEFAULT 0,
  SumaVal numeric(19,6) NOT NULL DEFAULT 0,
  SlevaKc numeric(19,6) NOT NULL DEFAULT 0,
  DatumDodani date NULL,
  CasDodani time(0) NULL,
  DatPorizeni datetime NOT NULL DEFAULT GETDATE(),
  DatZmeny datetime NULL
)
GO

-- Order attributes kept outside the header; one row per header at most, ID = header ID.
CREATE TABLE TabDokladyZbozi_EXT (
  ID int NOT NULL PRIMARY KEY,
  _ModelNo nvarchar(50) NULL,
  _GTIN nvarchar(14) NULL,
  _ModelNoPcs numeric(19,6) NULL,
  _ProductGrp nvarchar(30) NULL,
  _Kampan nvarchar(50) NULL
)
GO

-- Document lines. VstupniCena says which unit price was entered: 0 JCbezDaniKC (crowns),
-- 4 JCbezDaniVal (document currency); the recalculation derives the other one and the line
-- totals after the discount SlevaZboKmen (per cent).
CREATE TABLE TabPohybyZbozi (
  ID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  IDDoklad int NOT NULL,
  DruhPohybuZbo tinyint NOT NULL,
  IDZboSklad int NOT NULL,
  CisloOrg int NULL,
  Mena nvarchar(3) NOT NULL,
  Kurz numeric(19,6) NOT NULL DEFAULT 1,
  JednotkaMeny int NOT NULL DEFAULT 1,
  KurzEuro numeric(19,6) NULL,
  SazbaSD numeric(5,2) NOT NULL DEFAULT 0,
  SazbaDPH numeric(5,2) NOT NULL DEFAULT 0,
  ZakazanoDPH int NOT NULL DEFAULT 0,
  VstupniCena tinyint NOT NULL DEFAULT 0,
  Mnozstvi numeric(19,6) NOT NULL,
  JCbezDaniKC numeric(19,6) NOT NULL DEFAULT 0,
  JCbezDaniVal numeric(19,6) NOT NULL DEFAULT 0,
  SlevaZboKmen numeric(5,2) NOT NULL DEFAULT 0,
  NastaveniSlev int NOT NULL DEFAULT 0,
  IDZakazModif int NULL,
  CCbezDaniKc numeric(19,6) NOT NULL DEFAULT 0,
  CCbezDaniVal numeric(19,6) NOT NULL DEFAULT 0,
  DatPorizeni datetime NOT NULL DEFAULT GETDATE(),
  DatZmeny datetime NULL
)
GO

-- Custom modifications of a product: code Kod within series Rada; TabZakazModifDilce links a
-- modification to the goods card it modifies.
CREATE TABLE TabZakazModif (
  ID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  Rada nvarchar(10) NOT NULL,
  Kod nvarchar(20) NOT NULL,
  Nazev nvarchar(100) NULL,
  Hmotnost numeric(19,6) NULL,
  DatPorizeni datetime NOT NULL DEFAULT GETDATE()
)
GO

CREATE TABLE TabZakazModifDilce (
  ID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  IDZakazModif int NOT NULL,
  IDKmenZbozi int NOT NULL
)
GO

-- Bills of material: the lower item nizsi goes mnozstvi times into the higher item vyssi,
-- for one custom modification (NULL: the standard bill) and variant.
CREATE TABLE TabKvazby (
  ID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  vyssi int NOT NULL,
  nizsi int NOT NULL,
  mnozstvi numeric(19,6) NOT NULL,
  IDZakazModif int NULL,
  IDVarianta int NULL,
  Pozice int NULL,
  DatPorizeni datetime NOT NULL DEFAULT GETDATE()
)
GO

-- Staging rows of a bill-of-material import (hp_KVazbyImport): one row per lower item, the
-- higher item described by the Vyssi_ columns. Its extension table TabKvazbyImp_EXT is the
-- importing program's own and is created by it.
CREATE TABLE TabKvazbyImp (
  ID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  Vyssi_SkupZbo nvarchar(3) NULL,
  Vyssi_RegCis nvarchar(30) NULL,
  Vyssi_Nazev1 nvarchar(100) NULL,
  Vyssi_Nazev2 nvarchar(100) NULL,
  Vyssi_MJEvidence nvarchar(10) NULL,
  Vyssi_Hmotnost numeric(19,6) NULL,
  ZakazModif_Rada nvarchar(10) NULL,
  ZakazModif_Kod nvarchar(20) NULL,
  mnozstvi numeric(19,6) NULL,
  Nizsi_ID int NULL
)
GO

-- The views exported by Quelvo's list actions. Each carries CasAktualizace (datetime), the
-- moment the row last changed, which the time filter compares.

CREATE VIEW hvw_ClientsOrganizace AS
SELECT O.ID, O.CisloOrg, O.Nazev, O.DruhyNazev, O.Ulice, O.PSC, O.Misto, O.IdZeme,
       Z.Nazev AS NazevZeme, O.ICO, O.DIC, O.Blokovano, O.LimitKreditu, O.SplatnostDni,
       O.Sleva, O.Obrat, O.Guid, O.DatumZalozeni,
       ISNULL(O.DatZmeny, O.DatPorizeni) AS CasAktualizace
FROM TabCisOrg O
LEFT JOIN TabZeme Z ON Z.ISOKod = O.IdZeme
WHERE O.NadrizenaOrg IS NULL
GO

CREATE VIEW hvw_Delivery_Addresses AS
SELECT O.ID, O.CisloOrg, O.NadrizenaOrg, N.Nazev AS NazevOdberatele, O.Nazev, O.Ulice,
       O.PSC, O.Misto, O.IdZeme, O.Blokovano,
       ISNULL(O.DatZmeny, O.DatPorizeni) AS CasAktualizace
FROM TabCisOrg O
LEFT JOIN TabCisOrg N ON N.CisloOrg = O.NadrizenaOrg
WHERE O.NadrizenaOrg IS NOT NULL
GO

CREATE VIEW hvw_Stock_Cards_SkladoveKarty AS
SELECT SS.ID, SS.IDSklad, KZ.ID AS IDKmenZbozi, KZ.SkupZbo, KZ.RegCis, KZ.Nazev1, KZ.Nazev2,
       KZ.MJEvidence, SS.Mnozstvi, KZ.Hmotnost, KZ.Objem, KZ.CenaProdejni, KZ.EAN,
       E._GTIN AS GTIN, KZ.KusuVBaleni, KZ.ProdanoCelkem, SS.Blokovano, KZ.Obrazek, KZ.Zavedeno,
       CASE WHEN ISNULL(KZ.DatZmeny, KZ.DatPorizeni) > ISNULL(SS.DatZmeny, SS.DatPorizeni)
            THEN ISNULL(KZ.DatZmeny, KZ.DatPorizeni)
            ELSE ISNULL(SS.DatZmeny, SS.DatPorizeni) END AS CasAktualizace
FROM TabStavSkladu SS
INNER JOIN TabKmenZbozi KZ ON KZ.ID = SS.IDKmenZbozi
LEFT JOIN TabKmenZbozi_EXT E ON E.ID = KZ.ID
GO

CREATE VIEW hvw_Orders_ObjednavkyZakazky AS
SELECT DZ.ID, DZ.RadaDokladu, DZ.PoradoveCislo, DZ.CisloZakazky, DZ.DruhPohybuZbo,
       DZ.CisloOrg, O.Nazev AS NazevOrg, DZ.MistoUrceni, DZ.Mena, DZ.Kurz, DZ.SumaKc,
       DZ.SumaVal, DZ.SlevaKc, DZ.ParovaciZnak, DZ.NavaznaObjednavka, DZ.Poznamka,
       E._ModelNo AS ModelNo, E._ModelNoPcs AS ModelNoPcs, E._Kampan AS Kampan,
       DZ.DatPorizeni, DZ.DatumDodani, DZ.CasDodani,
       ISNULL(DZ.DatZmeny, DZ.DatPorizeni) AS CasAktualizace
FROM TabDokladyZbozi DZ
LEFT JOIN TabCisOrg O ON O.CisloOrg = DZ.CisloOrg
LEFT JOIN TabDokladyZbozi_EXT E ON E.ID = DZ.ID
WHERE DZ.DruhPohybuZbo = 9
GO

CREATE VIEW hvw_Molvar_Currencies_CisMeny AS
SELECT M.ID, M.Kod, M.Nazev, M.Symbol, M.Kurz, M.JednotkaMeny, M.KurzFixni, M.DesetinnaMista,
       M.DatumKurzu, ISNULL(M.DatZmeny, M.DatPorizeni) AS CasAktualizace
FROM TabKodMen M
GO

CREATE VIEW hvw_Molvar_Countries_CisZemi AS
SELECT Z.ID, Z.ISOKod, Z.ISOKod3, Z.ISOCislo, Z.Nazev, Z.NazevAnglicky, Z.ClenEU, Z.Predvolba,
       ISNULL(Z.DatZmeny, Z.DatPorizeni) AS CasAktualizace
FROM TabZeme Z
GO
