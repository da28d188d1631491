-- The ERP database as Quelvo meets it: the tables its import batch reads and writes, the six
-- views its list actions export and the stored procedures the batch calls.
-- Runs on erpsim at start and installs the same database on SQL Server 2016 or later
-- (run it in an empty database). Batches are separated by GO lines.
--
-- Times: every table keeps DatPorizeni (row created) and DatZmeny (last change by a
-- procedure); a view's CasAktualizace is the later of the two.
--
-- Indexes: each table has those the searches of the import batch, its procedures and the
-- views' joins need (by number, code, series, document, pairing mark), as an ERP's tables
-- have them, so that an import costs the same however many orders the ERP holds.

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
CREATE INDEX IX_TabZeme_ISOKod ON TabZeme (ISOKod)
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
CREATE INDEX IX_TabKodMen_Kod ON TabKodMen (Kod)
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
CREATE INDEX IX_TabCisOrg_CisloOrg ON TabCisOrg (CisloOrg)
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
CREATE INDEX IX_TabCisKOs_Cislo ON TabCisKOs (Cislo)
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
  Objem float NULL,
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
CREATE INDEX IX_TabKmenZbozi_SkupZbo_RegCis ON TabKmenZbozi (SkupZbo, RegCis)
CREATE INDEX IX_TabKmenZbozi_SkupZbo_Nazev1 ON TabKmenZbozi (SkupZbo, Nazev1)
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
CREATE INDEX IX_TabStavSkladu_IDKmenZbozi ON TabStavSkladu (IDKmenZbozi, IDSklad)
GO

-- Product groups of the order system; a code may have inactive predecessors.
CREATE TABLE GTABProductGroup (
  ID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  ProductGroupCode nvarchar(30) NOT NULL,
  Nazev nvarchar(100) NULL,
  Aktivni bit NOT NULL DEFAULT 1,
  DatPorizeni datetime NOT NULL DEFAULT GETDATE()
)
CREATE INDEX IX_GTABProductGroup_ProductGroupCode ON GTABProductGroup (ProductGroupCode)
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
CREATE INDEX IX_TabDruhDokZbo_RadaDokladu ON TabDruhDokZbo (RadaDokladu, DruhPohybuZbo)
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
CREATE INDEX IX_TabDokladyZbozi_RadaDokladu ON TabDokladyZbozi (RadaDokladu, PoradoveCislo)
CREATE INDEX IX_TabDokladyZbozi_ParovaciZnak ON TabDokladyZbozi (ParovaciZnak)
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
CREATE INDEX IX_TabPohybyZbozi_IDDoklad ON TabPohybyZbozi (IDDoklad)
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
CREATE INDEX IX_TabZakazModif_Rada_Kod ON TabZakazModif (Rada, Kod)
GO

CREATE TABLE TabZakazModifDilce (
  ID int IDENTITY(1,1) NOT NULL PRIMARY KEY,
  IDZakazModif int NOT NULL,
  IDKmenZbozi int NOT NULL
)
CREATE INDEX IX_TabZakazModifDilce_IDZakazModif ON TabZakazModifDilce (IDZakazModif)
CREATE INDEX IX_TabZakazModifDilce_IDKmenZbozi ON TabZakazModifDilce (IDKmenZbozi)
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
CREATE INDEX IX_TabKvazby_vyssi ON TabKvazby (vyssi, IDZakazModif)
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

-- The stored procedures the import batch calls. None returns a result set. They fail by
-- raising an error (number 50000) where the ERP refuses the data:
--   hp_InsertHlavickyOZ           unknown or blocked organisation (TabCisOrg.Blokovano = 1),
--                                 unknown document series or currency
--   hp_InsertPolozkyOZ            unknown document, unknown or blocked stock record
--                                 (TabStavSkladu.Blokovano = 1; the message quotes DuvodBlokace)
--   hp_VypCenOZPolozek_IDDokladu  unknown document, a line discount outside 0 to 100 per cent
--   hp_OZ_RegCislo_Autocislovanim unknown goods group
-- hp_KVazbyImport reports failure by returning 1 instead.

-- Creates an order header and returns its ID in @IDENT. The header takes the next number of
-- its series, an order number when the series gives them, the currency's rate and the euro
-- rate. An empty currency means the home currency CZK.
CREATE PROCEDURE hp_InsertHlavickyOZ
  @IDENT int OUTPUT,
  @Sklad nvarchar(30),
  @DruhPohybu tinyint,
  @RadaDokladu nvarchar(3),
  @Mena nvarchar(3) = NULL,
  @CisloOrg int
AS
BEGIN
  DECLARE @Zprava nvarchar(2048), @Blokovano bit, @Zakazka bit;
  DECLARE @Kurz numeric(19,6), @JednotkaMeny int, @KurzEuro numeric(19,6);
  DECLARE @Cislo int, @CisloText nvarchar(10);
  SET @IDENT = NULL;

  SELECT @Blokovano = Blokovano FROM TabCisOrg WHERE CisloOrg = @CisloOrg;
  IF @Blokovano IS NULL
  BEGIN
    SET @Zprava = N'Organizace číslo ' + ISNULL(CONVERT(nvarchar(11), @CisloOrg), N'(prázdné)') + N' neexistuje.';
    THROW 50000, @Zprava, 1;
  END
  IF @Blokovano = 1
  BEGIN
    SET @Zprava = N'Organizace číslo ' + CONVERT(nvarchar(11), @CisloOrg) + N' je blokována.';
    THROW 50000, @Zprava, 1;
  END

  SELECT @Zakazka = ZakazkaAutomaticky FROM TabDruhDokZbo
    WHERE RadaDokladu = @RadaDokladu AND DruhPohybuZbo = @DruhPohybu;
  IF @Zakazka IS NULL
  BEGIN
    SET @Zprava = N'Řada dokladů ' + ISNULL(@RadaDokladu, N'(prázdná)') + N' pro druh pohybu '
      + ISNULL(CONVERT(nvarchar(3), @DruhPohybu), N'(prázdný)') + N' neexistuje.';
    THROW 50000, @Zprava, 1;
  END

  IF ISNULL(@Mena, N'') = N'' SET @Mena = N'CZK';
  SELECT @Kurz = Kurz, @JednotkaMeny = JednotkaMeny FROM TabKodMen WHERE Kod = @Mena;
  IF @Kurz IS NULL
  BEGIN
    SET @Zprava = N'Měna ' + @Mena + N' neexistuje.';
    THROW 50000, @Zprava, 1;
  END
  SELECT @KurzEuro = Kurz / JednotkaMeny FROM TabKodMen WHERE Kod = N'EUR';

  -- The number is the series' highest plus one: under the lock, so that two imports at the
  -- same time never share one. The lock is given back also when the insert fails.
  EXEC sp_getapplock @Resource = N'TabDokladyZbozi.PoradoveCislo', @LockMode = N'Exclusive',
                     @LockOwner = N'Session';
  BEGIN TRY
    INSERT INTO TabDokladyZbozi (RadaDokladu, DruhPohybuZbo, PoradoveCislo, IDSklad, CisloOrg, Mena,
                                 Kurz, JednotkaMeny, KurzEuro, Vstupnicena)
      SELECT @RadaDokladu, @DruhPohybu, ISNULL(MAX(PoradoveCislo), 0) + 1, @Sklad, @CisloOrg, @Mena,
             @Kurz, @JednotkaMeny, @KurzEuro, CASE WHEN @Mena = N'CZK' THEN 0 ELSE 4 END
      FROM TabDokladyZbozi WHERE RadaDokladu = @RadaDokladu;
    SET @IDENT = SCOPE_IDENTITY();
  END TRY
  BEGIN CATCH
    EXEC sp_releaseapplock @Resource = N'TabDokladyZbozi.PoradoveCislo', @LockOwner = N'Session';
    THROW;
  END CATCH
  EXEC sp_releaseapplock @Resource = N'TabDokladyZbozi.PoradoveCislo', @LockOwner = N'Session';

  IF @Zakazka = 1
  BEGIN
    SELECT @Cislo = PoradoveCislo FROM TabDokladyZbozi WHERE ID = @IDENT;
    SET @CisloText = CONVERT(nvarchar(10), @Cislo);
    IF LEN(@CisloText) < 5 SET @CisloText = RIGHT(N'0000' + @CisloText, 5);
    UPDATE TabDokladyZbozi SET CisloZakazky = @RadaDokladu + N'/' + @CisloText WHERE ID = @IDENT;
  END
  RETURN 0;
END
GO

-- Adds a line for stock record @IDZboSklad to document @IDDoklad and returns its ID in
-- @IDENT. Currency values not passed are the document's. The unit price is the one the
-- caller entered (@VstupniCena 0: JCbezDaniKC); hp_VypCenOZPolozek_IDDokladu derives the rest.
-- @VstupniCenaProPrepocet is accepted for the ERP's calling convention and not used here.
CREATE PROCEDURE hp_InsertPolozkyOZ
  @IDENT int OUTPUT,
  @IDDoklad int,
  @DruhPohybu tinyint,
  @CisloOrg int = NULL,
  @IDZboSklad int,
  @Mena nvarchar(3) = NULL,
  @Kurz numeric(19,6) = NULL,
  @JednotkaMeny numeric(19,6) = NULL,
  @KurzEuro numeric(19,6) = NULL,
  @SazbaSD numeric(5,2) = 0,
  @SazbaDPH numeric(5,2) = 0,
  @ZakazanoDPH int = 0,
  @VstupniCena tinyint = 0,
  @Mnozstvi numeric(19,6),
  @JCbezDaniKC numeric(19,6) = 0,
  @VstupniCenaProPrepocet numeric(19,6) = 0
AS
BEGIN
  DECLARE @Zprava nvarchar(2048), @Blokovano bit, @Duvod nvarchar(255);
  SET @IDENT = NULL;

  IF NOT EXISTS (SELECT 1 FROM TabDokladyZbozi WHERE ID = @IDDoklad)
  BEGIN
    SET @Zprava = N'Doklad ID ' + ISNULL(CONVERT(nvarchar(11), @IDDoklad), N'(prázdné)') + N' neexistuje.';
    THROW 50000, @Zprava, 1;
  END
  SELECT @Blokovano = Blokovano, @Duvod = DuvodBlokace FROM TabStavSkladu WHERE ID = @IDZboSklad;
  IF @Blokovano IS NULL
  BEGIN
    SET @Zprava = N'Stav skladu ID ' + ISNULL(CONVERT(nvarchar(11), @IDZboSklad), N'(prázdné)') + N' neexistuje.';
    THROW 50000, @Zprava, 1;
  END
  IF @Blokovano = 1
  BEGIN
    SET @Zprava = N'Stav skladu ID ' + CONVERT(nvarchar(11), @IDZboSklad) + N' je blokován: '
      + ISNULL(@Duvod, N'bez udání důvodu');
    THROW 50000, @Zprava, 1;
  END

  SELECT @Mena = ISNULL(@Mena, Mena), @Kurz = ISNULL(@Kurz, Kurz),
         @JednotkaMeny = ISNULL(@JednotkaMeny, JednotkaMeny), @KurzEuro = ISNULL(@KurzEuro, KurzEuro)
    FROM TabDokladyZbozi WHERE ID = @IDDoklad;

  INSERT INTO TabPohybyZbozi (IDDoklad, DruhPohybuZbo, IDZboSklad, CisloOrg, Mena, Kurz, JednotkaMeny,
                              KurzEuro, SazbaSD, SazbaDPH, ZakazanoDPH, VstupniCena, Mnozstvi,
                              JCbezDaniKC)
    VALUES (@IDDoklad, @DruhPohybu, @IDZboSklad, @CisloOrg, @Mena, @Kurz, @JednotkaMeny,
            @KurzEuro, @SazbaSD, CASE WHEN @ZakazanoDPH = 0 THEN @SazbaDPH ELSE 0 END, @ZakazanoDPH,
            @VstupniCena, @Mnozstvi, ISNULL(@JCbezDaniKC, 0));
  SET @IDENT = SCOPE_IDENTITY();
  RETURN 0;
END
GO

-- Recalculates the lines of document @IDDoklad and its sums. A line priced in the document
-- currency (VstupniCena 4) gets its crown price from the rate, any other line the reverse;
-- line totals are quantity x unit price less the discount SlevaZboKmen, rounded to hundredths.
-- @AktualizaceSlev 1 also refreshes the header's discount total SlevaKc.
CREATE PROCEDURE hp_VypCenOZPolozek_IDDokladu
  @IDDoklad int,
  @AktualizaceSlev bit = 0
AS
BEGIN
  DECLARE @Zprava nvarchar(2048), @IDPolozky int;

  IF NOT EXISTS (SELECT 1 FROM TabDokladyZbozi WHERE ID = @IDDoklad)
  BEGIN
    SET @Zprava = N'Doklad ID ' + ISNULL(CONVERT(nvarchar(11), @IDDoklad), N'(prázdné)') + N' neexistuje.';
    THROW 50000, @Zprava, 1;
  END
  SELECT TOP 1 @IDPolozky = ID FROM TabPohybyZbozi
    WHERE IDDoklad = @IDDoklad AND (SlevaZboKmen < 0 OR SlevaZboKmen > 100) ORDER BY ID;
  IF @IDPolozky IS NOT NULL
  BEGIN
    SET @Zprava = N'Sleva položky ID ' + CONVERT(nvarchar(11), @IDPolozky) + N' není v rozsahu 0 až 100 procent.';
    THROW 50000, @Zprava, 1;
  END

  UPDATE TabPohybyZbozi SET JCbezDaniKC = ROUND(JCbezDaniVal * Kurz / JednotkaMeny, 6)
    WHERE IDDoklad = @IDDoklad AND VstupniCena = 4 AND JednotkaMeny <> 0;
  UPDATE TabPohybyZbozi SET JCbezDaniVal = ROUND(JCbezDaniKC * JednotkaMeny / Kurz, 6)
    WHERE IDDoklad = @IDDoklad AND VstupniCena <> 4 AND Kurz <> 0;
  UPDATE TabPohybyZbozi
    SET CCbezDaniKc = ROUND(Mnozstvi * JCbezDaniKC * (100 - SlevaZboKmen) / 100, 2),
        CCbezDaniVal = ROUND(Mnozstvi * JCbezDaniVal * (100 - SlevaZboKmen) / 100, 2),
        DatZmeny = GETDATE()
    WHERE IDDoklad = @IDDoklad;

  UPDATE TabDokladyZbozi
    SET SumaKc = ISNULL((SELECT SUM(CCbezDaniKc) FROM TabPohybyZbozi WHERE IDDoklad = @IDDoklad), 0),
        SumaVal = ISNULL((SELECT SUM(CCbezDaniVal) FROM TabPohybyZbozi WHERE IDDoklad = @IDDoklad), 0),
        DatZmeny = GETDATE()
    WHERE ID = @IDDoklad;
  IF @AktualizaceSlev = 1
    UPDATE TabDokladyZbozi
      SET SlevaKc = ISNULL((SELECT SUM(ROUND(Mnozstvi * JCbezDaniKC, 2) - CCbezDaniKc)
                            FROM TabPohybyZbozi WHERE IDDoklad = @IDDoklad), 0)
      WHERE ID = @IDDoklad;
  RETURN 0;
END
GO

-- Deletes document @IDDoklad with its lines and extension record. A document that does not
-- exist is no error: the import calls this in its clean-up, outside any TRY, and a failure
-- there would leave the rest of the clean-up undone.
CREATE PROCEDURE hp_SmazDokladOZ
  @IDDoklad int
AS
BEGIN
  DELETE FROM TabPohybyZbozi WHERE IDDoklad = @IDDoklad;
  DELETE FROM TabDokladyZbozi_EXT WHERE ID = @IDDoklad;
  DELETE FROM TabDokladyZbozi WHERE ID = @IDDoklad;
  RETURN 0;
END
GO

-- Gives the next free registration number of goods group @SkupZbo in @RegCis, NULL when the
-- group does not number its cards (@AutoCislovani 0). Numbers taken by cards entered by hand
-- are skipped. @Rezervovat 1 moves the group's counter on, so the number is not given twice.
CREATE PROCEDURE hp_OZ_RegCislo_Autocislovanim
  @SkupZbo nvarchar(3),
  @RegCis nvarchar(30) OUTPUT,
  @AutoCislovani bit OUTPUT,
  @Rezervovat bit = 0
AS
BEGIN
  DECLARE @Zprava nvarchar(2048), @Prefix nvarchar(10), @Delka tinyint;
  DECLARE @Puvodni int, @Cislo int, @CisloText nvarchar(30);
  SET @RegCis = NULL;
  SET @AutoCislovani = NULL;

  SELECT @AutoCislovani = Cislovat, @Prefix = ISNULL(Prefix, N''), @Delka = DelkaCisla
    FROM TabSkupinyZbozi WHERE SkupZbo = @SkupZbo;
  IF @AutoCislovani IS NULL
  BEGIN
    SET @Zprava = N'Skupina zboží ' + ISNULL(@SkupZbo, N'(prázdná)') + N' neexistuje.';
    THROW 50000, @Zprava, 1;
  END
  IF @AutoCislovani = 0 RETURN 0;

  -- The counter moves on only if nobody moved it meanwhile; otherwise start again from it.
  WHILE 1 = 1
  BEGIN
    SELECT @Puvodni = PosledniCislo FROM TabSkupinyZbozi WHERE SkupZbo = @SkupZbo;
    SET @Cislo = @Puvodni;
    SET @RegCis = NULL;
    WHILE @RegCis IS NULL
    BEGIN
      SET @Cislo = @Cislo + 1;
      SET @CisloText = CONVERT(nvarchar(30), @Cislo);
      IF LEN(@CisloText) < @Delka
        SET @CisloText = RIGHT(N'000000000000000000000000000000' + @CisloText, @Delka);
      SET @RegCis = @Prefix + @CisloText;
      IF EXISTS (SELECT 1 FROM TabKmenZbozi WHERE SkupZbo = @SkupZbo AND RegCis = @RegCis)
        SET @RegCis = NULL;
    END
    IF @Rezervovat = 0 RETURN 0;
    UPDATE TabSkupinyZbozi SET PosledniCislo = @Cislo, DatZmeny = GETDATE()
      WHERE SkupZbo = @SkupZbo AND PosledniCislo = @Puvodni;
    IF @@ROWCOUNT = 1 RETURN 0;
  END
END
GO

-- Imports the staging rows of TabKvazbyImp as the bill of material of one higher item: the
-- goods card of group @SkupZbo with registration number @RegCis (without one: the card of
-- that group and name), created from the first staging row when missing (@ZalozitKmen 1).
-- With @ZakazModif 1 the bill belongs to a new custom modification of code @KodZM in the
-- series ZakazModif_Rada, linked to the card; otherwise it replaces the card's standard bill.
-- The higher item's attributes in the importer's TabKvazbyImp_EXT (_Vyssi_ columns, first
-- row) go to TabKmenZbozi_EXT. @Rezim 1 only checks the rows. Returns 0, or 1 when the rows are
-- incomplete, a lower item is unknown, the modification code is taken for that card, or a
-- statement fails. The @VolbaN parameters keep the ERP's calling convention and are not used.
CREATE PROCEDURE hp_KVazbyImport
  @Rezim tinyint = 0,
  @SkupZbo nvarchar(3),
  @RegCis nvarchar(30),
  @IDVarianta int = 0,
  @Volba5 int = 0,
  @Volba6 int = 0,
  @Volba7 int = 0,
  @ZalozitKmen bit = 1,
  @Volba9 int = 0,
  @Volba10 int = 0,
  @Volba11 int = 0,
  @Volba12 int = 0,
  @Volba13 int = 0,
  @ZakazModif bit = 1,
  @Volba15 int = 0,
  @KodZM nvarchar(20) = NULL,
  @Volba17 int = 0,
  @Volba18 int = 0,
  @Volba19 int = 0,
  @Volba20 int = 0
AS
BEGIN
  DECLARE @IDPrvni int, @Rada nvarchar(10), @Nazev1 nvarchar(100), @Nazev2 nvarchar(100);
  DECLARE @MJ nvarchar(10), @Hmotnost numeric(19,6), @IDVyssi int, @IDZakazModif int, @Varianta int;
  DECLARE @NazevAnglicky nvarchar(100), @ProductGroupID int, @GTIN nvarchar(14), @PosledniKvazba int;
  BEGIN TRY
    SELECT TOP 1 @IDPrvni = ID, @Rada = ZakazModif_Rada, @Nazev1 = Vyssi_Nazev1,
                 @Nazev2 = Vyssi_Nazev2, @MJ = Vyssi_MJEvidence, @Hmotnost = Vyssi_Hmotnost,
                 @KodZM = ISNULL(@KodZM, ZakazModif_Kod)
      FROM TabKvazbyImp ORDER BY ID;
    IF @IDPrvni IS NULL OR @Nazev1 IS NULL RETURN 1;
    IF @ZakazModif = 1 AND (@Rada IS NULL OR @KodZM IS NULL) RETURN 1;
    IF EXISTS (SELECT 1 FROM TabKvazbyImp I
               WHERE I.mnozstvi IS NULL OR I.mnozstvi <= 0
                  OR NOT EXISTS (SELECT 1 FROM TabKmenZbozi K WHERE K.ID = I.Nizsi_ID))
      RETURN 1;
    -- Everything that can fail is read before anything is written.
    IF OBJECT_ID(N'dbo.TabKvazbyImp_EXT') IS NOT NULL
      SELECT @NazevAnglicky = _Vyssi_NazevAnglicky, @ProductGroupID = CONVERT(int, _Vyssi_ProductGroupID),
             @GTIN = _Vyssi_GTIN
        FROM TabKvazbyImp_EXT WHERE ID = @IDPrvni;
    IF @Rezim = 1 RETURN 0;

    IF @RegCis IS NULL
      SELECT @IDVyssi = ID FROM TabKmenZbozi
        WHERE SkupZbo = @SkupZbo AND RegCis IS NULL AND Nazev1 = @Nazev1;
    IF @RegCis IS NOT NULL
      SELECT @IDVyssi = ID FROM TabKmenZbozi WHERE SkupZbo = @SkupZbo AND RegCis = @RegCis;
    IF @ZakazModif = 1 AND EXISTS (SELECT 1 FROM TabZakazModif ZM
                                   INNER JOIN TabZakazModifDilce ZD ON ZD.IDZakazModif = ZM.ID
                                   WHERE ZM.Rada = @Rada AND ZM.Kod = @KodZM AND ZD.IDKmenZbozi = @IDVyssi)
      RETURN 1;
    IF @IDVyssi IS NULL
    BEGIN
      IF @ZalozitKmen = 0 RETURN 1;
      INSERT INTO TabKmenZbozi (SkupZbo, RegCis, Nazev1, Nazev2, MJEvidence, Hmotnost)
        VALUES (@SkupZbo, @RegCis, @Nazev1, @Nazev2, @MJ, @Hmotnost);
      SET @IDVyssi = SCOPE_IDENTITY();
    END

    IF NOT EXISTS (SELECT 1 FROM TabKmenZbozi_EXT WHERE ID = @IDVyssi)
      INSERT INTO TabKmenZbozi_EXT (ID) VALUES (@IDVyssi);
    UPDATE TabKmenZbozi_EXT
      SET _NazevAnglicky = ISNULL(@NazevAnglicky, _NazevAnglicky),
          _ProductGroupID = ISNULL(@ProductGroupID, _ProductGroupID),
          _GTIN = ISNULL(@GTIN, _GTIN)
      WHERE ID = @IDVyssi;

    SET @Varianta = CASE WHEN @IDVarianta = 0 THEN NULL ELSE @IDVarianta END;
    IF @ZakazModif = 1
    BEGIN
      INSERT INTO TabZakazModif (Rada, Kod, Nazev, Hmotnost) VALUES (@Rada, @KodZM, @Nazev1, @Hmotnost);
      SET @IDZakazModif = SCOPE_IDENTITY();
      INSERT INTO TabZakazModifDilce (IDZakazModif, IDKmenZbozi) VALUES (@IDZakazModif, @IDVyssi);
    END
    -- A standard bill is replaced only once the new one is in.
    SELECT @PosledniKvazba = ISNULL(MAX(ID), 0) FROM TabKvazby;
    INSERT INTO TabKvazby (vyssi, nizsi, mnozstvi, IDZakazModif, IDVarianta)
      SELECT @IDVyssi, Nizsi_ID, mnozstvi, @IDZakazModif, @Varianta FROM TabKvazbyImp;
    IF @ZakazModif = 0
      DELETE FROM TabKvazby
        WHERE vyssi = @IDVyssi AND IDZakazModif IS NULL AND ISNULL(IDVarianta, 0) = ISNULL(@Varianta, 0)
          AND ID <= @PosledniKvazba;
    RETURN 0;
  END TRY
  BEGIN CATCH
    RETURN 1;
  END CATCH
END
GO
