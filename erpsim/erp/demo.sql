-- Demo rows for erpsim --demo (and for a fresh database on SQL Server). Runs after schema.sql
-- on empty tables, so identity keys are 1, 2, 3 ... in the order of the inserts below; the
-- comments give them because test documents and batches refer to them.
--
-- Settings that fit these rows: Sklad 001, RadaDok 100, RadaTPV TPV, MJEvidence ks.
-- Date-times are written as 'yyyymmdd hh:mm:ss', which SQL Server reads the same under
-- every DATEFORMAT.

-- Countries: 1 CZ, 2 SK, 3 DE, 4 AT, 5 UA
INSERT INTO TabZeme (ISOKod, ISOKod3, ISOCislo, Nazev, NazevAnglicky, ClenEU, Predvolba, DatPorizeni, DatZmeny)
  VALUES (N'CZ', 'CZE', 203, N'Česká republika', 'Czechia', 1, '+420', '20150302 08:00:00', '20210114 10:20:00')
INSERT INTO TabZeme (ISOKod, ISOKod3, ISOCislo, Nazev, NazevAnglicky, ClenEU, Predvolba, DatPorizeni, DatZmeny)
  VALUES (N'SK', 'SVK', 703, N'Slovensko', 'Slovakia', 1, '+421', '20150302 08:00:00', NULL)
INSERT INTO TabZeme (ISOKod, ISOKod3, ISOCislo, Nazev, NazevAnglicky, ClenEU, Predvolba, DatPorizeni, DatZmeny)
  VALUES (N'DE', 'DEU', 276, N'Německo', 'Germany', 1, '+49', '20150302 08:00:00', '20230601 12:00:00')
INSERT INTO TabZeme (ISOKod, ISOKod3, ISOCislo, Nazev, NazevAnglicky, ClenEU, Predvolba, DatPorizeni, DatZmeny)
  VALUES (N'AT', 'AUT', 40, N'Rakousko', 'Austria', 1, '+43', '20180911 09:30:00', NULL)
INSERT INTO TabZeme (ISOKod, ISOKod3, ISOCislo, Nazev, NazevAnglicky, ClenEU, Predvolba, DatPorizeni, DatZmeny)
  VALUES (N'UA', NULL, NULL, N'Ukrajina', NULL, 0, NULL, '20250105 07:45:00', NULL)

-- Currencies: 1 CZK (home), 2 EUR, 3 HUF (rate per 100 units)
INSERT INTO TabKodMen (Kod, Nazev, Symbol, Kurz, JednotkaMeny, KurzFixni, DesetinnaMista, DatumKurzu, DatPorizeni, DatZmeny)
  VALUES (N'CZK', N'Česká koruna', N'Kč', 1, 1, 1, 2, NULL, '20150302 08:00:00', NULL)
INSERT INTO TabKodMen (Kod, Nazev, Symbol, Kurz, JednotkaMeny, KurzFixni, DesetinnaMista, DatumKurzu, DatPorizeni, DatZmeny)
  VALUES (N'EUR', N'Euro', N'€', 25.125, 1, 25.125, 2, '20261211', '20150302 08:00:00', '20261211 14:30:00')
INSERT INTO TabKodMen (Kod, Nazev, Symbol, Kurz, JednotkaMeny, KurzFixni, DesetinnaMista, DatumKurzu, DatPorizeni, DatZmeny)
  VALUES (N'HUF', N'Maďarský forint', N'Ft', 6.45, 100, NULL, 0, '20261211', '20190415 10:00:00', NULL)

-- Customers 100 to 103 (103 is blocked) and delivery places 200, 201 under 100 and 101.
-- The next delivery place created by an import gets CisloOrg 202.
-- TabCisOrg IDs: 1 = 100, 2 = 101, 3 = 102, 4 = 103, 5 = 200, 6 = 201
INSERT INTO TabCisOrg (CisloOrg, NadrizenaOrg, Nazev, DruhyNazev, Ulice, PSC, Misto, IdZeme, ICO, DIC, Blokovano, LimitKreditu, SplatnostDni, Sleva, Obrat, Guid, DatumZalozeni, DatPorizeni, DatZmeny)
  VALUES (100, NULL, N'Nábytek Novák s.r.o.', N'Novák; Praha', N'Štěpánská 1254/12', N'110 00', N'Praha 1', N'CZ', '25123456', 'CZ25123456', 0, 250000, 14, 5, 12500000000, '6F9619FF-8B86-D011-B42D-00C04FC964FF', '19970512', '20160104 09:00:00', '20240319 16:05:00')
INSERT INTO TabCisOrg (CisloOrg, NadrizenaOrg, Nazev, DruhyNazev, Ulice, PSC, Misto, IdZeme, ICO, DIC, Blokovano, LimitKreditu, SplatnostDni, Sleva, Obrat, Guid, DatumZalozeni, DatPorizeni, DatZmeny)
  VALUES (101, NULL, N'Dřevo a spol. a.s.', NULL, N'Lidická 700/19', N'602 00', N'Brno', N'CZ', '46987654', 'CZ46987654', 0, NULL, 30, NULL, NULL, NULL, NULL, '20180220 11:15:00', NULL)
INSERT INTO TabCisOrg (CisloOrg, NadrizenaOrg, Nazev, DruhyNazev, Ulice, PSC, Misto, IdZeme, ICO, DIC, Blokovano, LimitKreditu, SplatnostDni, Sleva, Obrat, Guid, DatumZalozeni, DatPorizeni, DatZmeny)
  VALUES (102, NULL, N'Möbelhaus Grün GmbH', N'Grün "Wien"', N'Mariahilfer Straße 88', N'1070', N'Wien', N'AT', NULL, 'ATU12345678', 0, 40000, 30, 2.5, 820000, '0E984725-C51C-4BF4-9960-E1C80E27ABA0', '20050101', '20201001 08:30:00', '20251130 12:00:00')
INSERT INTO TabCisOrg (CisloOrg, NadrizenaOrg, Nazev, DruhyNazev, Ulice, PSC, Misto, IdZeme, ICO, DIC, Blokovano, LimitKreditu, SplatnostDni, Sleva, Obrat, Guid, DatumZalozeni, DatPorizeni, DatZmeny)
  VALUES (103, NULL, N'Zablokovaný odběratel s.r.o.', NULL, N'Nádražní 3', N'301 00', N'Plzeň', N'CZ', '27000111', NULL, 1, 0, 0, NULL, NULL, NULL, NULL, '20220707 07:07:07', NULL)
INSERT INTO TabCisOrg (CisloOrg, NadrizenaOrg, Nazev, DruhyNazev, Ulice, PSC, Misto, IdZeme, Blokovano, DatPorizeni, DatZmeny)
  VALUES (200, 100, N'Novák – sklad Hostivař', NULL, N'Kutnohorská 310', N'109 00', N'Praha 10', N'CZ', 0, '20190611 13:00:00', NULL)
INSERT INTO TabCisOrg (CisloOrg, NadrizenaOrg, Nazev, DruhyNazev, Ulice, PSC, Misto, IdZeme, Blokovano, DatPorizeni, DatZmeny)
  VALUES (201, 101, N'Dřevo – prodejna Olomouc', NULL, NULL, N'779 00', N'Olomouc', NULL, 0, '20230915 10:00:00', '20260102 09:00:00')

-- Contact persons: 10, 11 (TabCisKOs IDs 1, 2)
INSERT INTO TabCisKOs (Cislo, CisloOrg, Jmeno, Prijmeni, Email, Telefon, DatPorizeni)
  VALUES (10, 100, N'Jan', N'Dvořák', N'dvorak@novak-nabytek.cz', N'+420 602 111 222', '20160104 09:00:00')
INSERT INTO TabCisKOs (Cislo, CisloOrg, Jmeno, Prijmeni, Email, Telefon, DatPorizeni)
  VALUES (11, 101, N'Marie', N'Svobodová', NULL, NULL, '20180220 11:15:00')

-- Goods groups: C09 final products, numbered C09-00001, C09-00002, ...; parts groups unnumbered
INSERT INTO TabSkupinyZbozi (SkupZbo, Nazev, Cislovat, Prefix, DelkaCisla, PosledniCislo, DatPorizeni)
  VALUES (N'C09', N'Finální výrobky na zakázku', 1, N'C09-', 5, 1, '20150302 08:00:00')
INSERT INTO TabSkupinyZbozi (SkupZbo, Nazev, Cislovat, Prefix, DelkaCisla, PosledniCislo, DatPorizeni)
  VALUES (N'A01', N'Potahové látky', 0, NULL, 5, 0, '20150302 08:00:00')
INSERT INTO TabSkupinyZbozi (SkupZbo, Nazev, Cislovat, Prefix, DelkaCisla, PosledniCislo, DatPorizeni)
  VALUES (N'A02', N'Dřevěné díly', 0, NULL, 5, 0, '20150302 08:00:00')
INSERT INTO TabSkupinyZbozi (SkupZbo, Nazev, Cislovat, Prefix, DelkaCisla, PosledniCislo, DatPorizeni)
  VALUES (N'A03', N'Kování a spojovací materiál', 0, NULL, 5, 0, '20150302 08:00:00')

-- Goods cards: 1 to 5 and 7 parts, 6 the final product "Křeslo RELAX" (C09-00001)
INSERT INTO TabKmenZbozi (SkupZbo, RegCis, Nazev1, Nazev2, MJEvidence, Hmotnost, Objem, CenaProdejni, EAN, CelniNomenklatura, KusuVBaleni, ProdanoCelkem, Obrazek, Zavedeno, DatPorizeni, DatZmeny)
  VALUES (N'A01', N'L-101', N'Látka bouclé šedá', N'šíře 140 cm', N'm', 0.45, 0.002, 389.5, '8591234567014', NULL, 1, 5400000000, NULL, '20170301 08:00:00.125', '20170301 08:00:00', '20250910 11:00:00')
INSERT INTO TabKmenZbozi (SkupZbo, RegCis, Nazev1, Nazev2, MJEvidence, Hmotnost, Objem, CenaProdejni, EAN, CelniNomenklatura, KusuVBaleni, ProdanoCelkem, Obrazek, Zavedeno, DatPorizeni, DatZmeny)
  VALUES (N'A01', N'L-102', N'Látka samet zelená', NULL, N'm', 0.5, NULL, 512, NULL, NULL, 1, NULL, NULL, NULL, '20190812 10:00:00', NULL)
INSERT INTO TabKmenZbozi (SkupZbo, RegCis, Nazev1, Nazev2, MJEvidence, Hmotnost, Objem, CenaProdejni, EAN, CelniNomenklatura, KusuVBaleni, ProdanoCelkem, Obrazek, Zavedeno, DatPorizeni, DatZmeny)
  VALUES (N'A02', N'D-201', N'Rám dubový 80 cm', N'masiv; olejovaný', N'ks', 6.2, 0.12, 2450, '8591234567021', N'94039030', 1, 1200, NULL, '20160510 07:00:00', '20160510 07:00:00', NULL)
INSERT INTO TabKmenZbozi (SkupZbo, RegCis, Nazev1, Nazev2, MJEvidence, Hmotnost, Objem, CenaProdejni, EAN, CelniNomenklatura, KusuVBaleni, ProdanoCelkem, Obrazek, Zavedeno, DatPorizeni, DatZmeny)
  VALUES (N'A02', N'D-202', N'Nohy bukové (sada 4 ks)', NULL, N'sada', 1.1, NULL, 690, NULL, NULL, 4, 880, NULL, NULL, '20160510 07:00:00', '20221103 15:45:00')
INSERT INTO TabKmenZbozi (SkupZbo, RegCis, Nazev1, Nazev2, MJEvidence, Hmotnost, Objem, CenaProdejni, EAN, CelniNomenklatura, KusuVBaleni, ProdanoCelkem, Obrazek, Zavedeno, DatPorizeni, DatZmeny)
  VALUES (N'A03', N'K-301', N'Kolečka s brzdou', N'průměr 50 mm', N'ks', 0.3, NULL, 120, NULL, NULL, 4, 15000, NULL, NULL, '20200120 09:00:00', NULL)
INSERT INTO TabKmenZbozi (SkupZbo, RegCis, Nazev1, Nazev2, MJEvidence, Hmotnost, Objem, CenaProdejni, EAN, CelniNomenklatura, KusuVBaleni, ProdanoCelkem, Obrazek, Zavedeno, DatPorizeni, DatZmeny)
  VALUES (N'C09', N'C09-00001', N'Křeslo RELAX', N'Křeslo RELAX', N'ks', 6.65, NULL, NULL, NULL, N'94029000', NULL, 3, NULL, NULL, '20240201 10:00:00', NULL)
INSERT INTO TabKmenZbozi (SkupZbo, RegCis, Nazev1, Nazev2, MJEvidence, Hmotnost, Objem, CenaProdejni, EAN, CelniNomenklatura, KusuVBaleni, ProdanoCelkem, Obrazek, Zavedeno, DatPorizeni, DatZmeny)
  VALUES (N'A03', N'K-302', N'Šrouby M6 (100 ks)', NULL, N'bal', 0.8, NULL, 95, NULL, NULL, 100, NULL, NULL, NULL, '20200120 09:00:00', NULL)

INSERT INTO TabKmenZbozi_EXT (ID, _NazevAnglicky, _ProductGroupID, _GTIN)
  VALUES (6, N'Armchair RELAX', 2, N'08591234560016')

-- Stock records in warehouse 001: IDs 1 to 7 for goods cards 1 to 7; record 7 is blocked.
-- Record 8: goods card 3 in warehouse 002.
INSERT INTO TabStavSkladu (IDKmenZbozi, IDSklad, Mnozstvi, Blokovano, DuvodBlokace, DatPorizeni, DatZmeny)
  VALUES (1, N'001', 120.5, 0, NULL, '20170301 08:00:00', '20261201 06:00:00')
INSERT INTO TabStavSkladu (IDKmenZbozi, IDSklad, Mnozstvi, Blokovano, DuvodBlokace, DatPorizeni, DatZmeny)
  VALUES (2, N'001', 0, 0, NULL, '20190812 10:00:00', NULL)
INSERT INTO TabStavSkladu (IDKmenZbozi, IDSklad, Mnozstvi, Blokovano, DuvodBlokace, DatPorizeni, DatZmeny)
  VALUES (3, N'001', 14, 0, NULL, '20160510 07:00:00', NULL)
INSERT INTO TabStavSkladu (IDKmenZbozi, IDSklad, Mnozstvi, Blokovano, DuvodBlokace, DatPorizeni, DatZmeny)
  VALUES (4, N'001', 31, 0, NULL, '20160510 07:00:00', NULL)
INSERT INTO TabStavSkladu (IDKmenZbozi, IDSklad, Mnozstvi, Blokovano, DuvodBlokace, DatPorizeni, DatZmeny)
  VALUES (5, N'001', 400, 0, NULL, '20200120 09:00:00', NULL)
INSERT INTO TabStavSkladu (IDKmenZbozi, IDSklad, Mnozstvi, Blokovano, DuvodBlokace, DatPorizeni, DatZmeny)
  VALUES (6, N'001', 2, 0, NULL, '20240201 10:00:00', NULL)
INSERT INTO TabStavSkladu (IDKmenZbozi, IDSklad, Mnozstvi, Blokovano, DuvodBlokace, DatPorizeni, DatZmeny)
  VALUES (7, N'001', 55, 1, N'Inventura | sklad 001 uzavřen', '20200120 09:00:00', '20261130 18:00:00')
INSERT INTO TabStavSkladu (IDKmenZbozi, IDSklad, Mnozstvi, Blokovano, DuvodBlokace, DatPorizeni, DatZmeny)
  VALUES (3, N'002', 3, 0, NULL, '20210405 12:00:00', NULL)

-- Product groups: SEATING twice (ID 1 retired, ID 2 active), TABLES (ID 3)
INSERT INTO GTABProductGroup (ProductGroupCode, Nazev, Aktivni, DatPorizeni)
  VALUES (N'SEATING', N'Sedací nábytek (do roku 2020)', 0, '20150302 08:00:00')
INSERT INTO GTABProductGroup (ProductGroupCode, Nazev, Aktivni, DatPorizeni)
  VALUES (N'SEATING', N'Sedací nábytek', 1, '20200101 00:00:00')
INSERT INTO GTABProductGroup (ProductGroupCode, Nazev, Aktivni, DatPorizeni)
  VALUES (N'TABLES', N'Stoly', 1, '20200101 00:00:00')

-- Order series: 100 gives order numbers, 200 does not; both movement kind 9
INSERT INTO TabDruhDokZbo (RadaDokladu, DruhPohybuZbo, Nazev, OsvobozenaPlneni, ZakazkaAutomaticky, DatPorizeni)
  VALUES (N'100', 9, N'Objednávky přijaté', 0, 1, '20150302 08:00:00')
INSERT INTO TabDruhDokZbo (RadaDokladu, DruhPohybuZbo, Nazev, OsvobozenaPlneni, ZakazkaAutomaticky, DatPorizeni)
  VALUES (N'200', 9, N'Objednávky přijaté – e-shop', 1, 0, '20150302 08:00:00')

-- Orders: 1 (pairing mark EXP-2024-0117, note filled), 2 (EUR, no order number), 3 (old one)
INSERT INTO TabDokladyZbozi (RadaDokladu, DruhPohybuZbo, PoradoveCislo, CisloZakazky, IDSklad, CisloOrg, MistoUrceni, Mena, Kurz, JednotkaMeny, KurzEuro, Vstupnicena, Poznamka, Text3, StredNaklad, NavaznaObjednavka, KontaktZam, KontaktOsoba, ParovaciZnak, SumaKc, SumaVal, SlevaKc, DatumDodani, CasDodani, DatPorizeni, DatZmeny)
  VALUES (N'100', 9, 1, N'100/00001', N'001', 100, 200, N'CZK', 1, 1, 25.125, 0, N'Dodat do 14:00; vjezd z ulice', NULL, N'001', N'K-2024-0117', NULL, 1, N'EXP-2024-0117', 3121.65, 3121.65, 116.85, '20240315', '14:00:00', '20240301 09:12:00', '20240302 10:00:00')
INSERT INTO TabDokladyZbozi (RadaDokladu, DruhPohybuZbo, PoradoveCislo, CisloZakazky, IDSklad, CisloOrg, MistoUrceni, Mena, Kurz, JednotkaMeny, KurzEuro, Vstupnicena, Poznamka, Text3, StredNaklad, NavaznaObjednavka, KontaktZam, KontaktOsoba, ParovaciZnak, SumaKc, SumaVal, SlevaKc, DatumDodani, CasDodani, DatPorizeni, DatZmeny)
  VALUES (N'200', 9, 1, NULL, N'001', 102, 102, N'EUR', 25.125, 1, 25.125, 4, NULL, N'Lieferung über Spedition', N'001', N'K-2025-0042', NULL, NULL, NULL, 2512.5, 100, 0, NULL, NULL, '20251120 15:40:00', NULL)
INSERT INTO TabDokladyZbozi (RadaDokladu, DruhPohybuZbo, PoradoveCislo, CisloZakazky, IDSklad, CisloOrg, MistoUrceni, Mena, Kurz, JednotkaMeny, KurzEuro, Vstupnicena, Poznamka, Text3, StredNaklad, NavaznaObjednavka, KontaktZam, KontaktOsoba, ParovaciZnak, SumaKc, SumaVal, SlevaKc, DatumDodani, CasDodani, DatPorizeni, DatZmeny)
  VALUES (N'100', 9, 2, N'100/00002', N'001', 101, 201, N'CZK', 1, 1, 24.6, 0, N'Řádek 1
řádek 2', NULL, N'001', N'K-2019-0003', NULL, 2, N'EXP-2019-0003', 0, 0, 0, NULL, NULL, '20191231 23:59:59', NULL)

INSERT INTO TabDokladyZbozi_EXT (ID, _ModelNo, _GTIN, _ModelNoPcs, _ProductGrp, _Kampan)
  VALUES (1, N'Křeslo RELAX', N'08591234560016', 1, N'SEATING', N'Jaro 2024')

-- Lines of orders 1 and 2
INSERT INTO TabPohybyZbozi (IDDoklad, DruhPohybuZbo, IDZboSklad, CisloOrg, Mena, Kurz, JednotkaMeny, KurzEuro, VstupniCena, Mnozstvi, JCbezDaniKC, JCbezDaniVal, SlevaZboKmen, NastaveniSlev, CCbezDaniKc, CCbezDaniVal, DatPorizeni)
  VALUES (1, 9, 1, 200, N'CZK', 1, 1, 25.125, 0, 3, 389.5, 389.5, 10, 4689, 1051.65, 1051.65, '20240301 09:12:00')
INSERT INTO TabPohybyZbozi (IDDoklad, DruhPohybuZbo, IDZboSklad, CisloOrg, Mena, Kurz, JednotkaMeny, KurzEuro, VstupniCena, Mnozstvi, JCbezDaniKC, JCbezDaniVal, SlevaZboKmen, NastaveniSlev, CCbezDaniKc, CCbezDaniVal, DatPorizeni)
  VALUES (1, 9, 4, 200, N'CZK', 1, 1, 25.125, 0, 3, 690, 690, 0, 4689, 2070, 2070, '20240301 09:12:00')
INSERT INTO TabPohybyZbozi (IDDoklad, DruhPohybuZbo, IDZboSklad, CisloOrg, Mena, Kurz, JednotkaMeny, KurzEuro, VstupniCena, Mnozstvi, JCbezDaniKC, JCbezDaniVal, SlevaZboKmen, NastaveniSlev, CCbezDaniKc, CCbezDaniVal, DatPorizeni)
  VALUES (2, 9, 3, 102, N'EUR', 25.125, 1, 25.125, 4, 1, 2512.5, 100, 0, 4689, 2512.5, 100, '20251120 15:40:00')

-- "Křeslo RELAX" (card 6): its standard bill, and custom modification TPV/001 (ID 1) with
-- its own bill: 2 m of fabric L-101 (card 1) and one oak frame (card 3)
INSERT INTO TabZakazModif (Rada, Kod, Nazev, Hmotnost, DatPorizeni)
  VALUES (N'TPV', N'001', N'Křeslo RELAX', 7.1, '20240201 10:00:00')
INSERT INTO TabZakazModifDilce (IDZakazModif, IDKmenZbozi)
  VALUES (1, 6)
INSERT INTO TabKvazby (vyssi, nizsi, mnozstvi, IDZakazModif, IDVarianta, Pozice, DatPorizeni)
  VALUES (6, 2, 1, NULL, NULL, 10, '20240201 10:00:00')
INSERT INTO TabKvazby (vyssi, nizsi, mnozstvi, IDZakazModif, IDVarianta, Pozice, DatPorizeni)
  VALUES (6, 3, 1, NULL, NULL, 20, '20240201 10:00:00')
INSERT INTO TabKvazby (vyssi, nizsi, mnozstvi, IDZakazModif, IDVarianta, Pozice, DatPorizeni)
  VALUES (6, 1, 2, 1, NULL, 10, '20240201 10:00:00')
INSERT INTO TabKvazby (vyssi, nizsi, mnozstvi, IDZakazModif, IDVarianta, Pozice, DatPorizeni)
  VALUES (6, 3, 1, 1, NULL, 20, '20240201 10:00:00')
GO
