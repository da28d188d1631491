
IF OBJECT_ID('tempdb..#TabTempUziv') IS NULL
  CREATE TABLE #TabTempUziv(Tabulka VARCHAR(255)NOT NULL ,SCOPE_IDENTITY INT NULL,Datum DATETIME NULL)
declare @IDH INT, @IDP INT, @CisOrg INT, @Ret INT, @IDAdr nvarchar(10), @KoDMeny nvarchar(3), @ISOKodZ nvarchar(3)
declare @IDZam INT, @IDKOs INT, @IDOrganizace INT, @JCbezDaniKCP numeric(19,6), @VstupCenaH Tinyint 
IF (OBJECT_ID(N'TempDB..#PomTab_ZK' ) IS NULL) 
  CREATE TABLE #PomTab_ZK (ID integer NULL) 
ELSE delete #PomTab_ZK 
declare @Chyba NVARCHAR(MAX)=N'' 
SET @IDAdr='' 
SET @Ret=0 

BEGIN TRAN 

SET @CisOrg=201 

BEGIN Try 
 SET @IDKOs = null 
END Try 
BEGIN CATCH 
 SET @Ret=4 GOTO CHYBA 
END CATCH 

SET @KoDMeny = (Select MAX(Kod) from TabKodMen where ID=1) 
IF @KoDMeny IS NULL begin SET @Chyba=N'Měna s ID 1 neexistuje.' SET @Ret=1 GOTO CHYBA end 
if @KoDMeny='CZK' SET @VstupCenaH=0 
else SET @VstupCenaH=4 
BEGIN Try 
Exec hp_InsertHlavickyOZ @IDENT=@IDH OUT,@Sklad=N'001',@DruhPohybu=9,@RadaDokladu=N'100',@Mena=@KoDMeny,@CisloOrg=101 
 IF (@@ERROR<>0) begin SET @Ret=1 GOTO CHYBA end
END Try 
BEGIN CATCH 
 Set @Chyba=N'Chyba SQL číslo: '+ REPLACE(ERROR_MESSAGE(),N'|',N'') 
 SET @Ret=1 GOTO CHYBA 
END CATCH 
BEGIN Try 
SET @IDZam = NULL

Update TabDokladyZbozi set MistoUrceni=@CisOrg where ID=@IDH  

Update TabDokladyZbozi set Vstupnicena=@VstupCenaH where ID=@IDH  

Update TabDokladyZbozi set StredNaklad=N'001' where ID=@IDH  

Update TabDokladyZbozi set NavaznaObjednavka=N'KLM-1004' where ID=@IDH  

Update TabDokladyZbozi set KontaktZam=@IDZam where ID=@IDH  

Update TabDokladyZbozi set KontaktOsoba=@IDKOs where ID=@IDH  

if exists(Select * From TabDokladyZbozi_EXT Where ID=@IDH) 
  Update TabDokladyZbozi_EXT Set _ModelNo=Case When ((_ModelNo is null)OR(_ModelNo=N'')) Then N'Pohovka DUO' Else _ModelNo End ,  _GTIN=Case When ((_GTIN is null)OR(_GTIN=N'')) Then N'08591234560023' Else _GTIN End  
    where ID=@IDH 
else 
  INSERT INTO TabDokladyZbozi_EXT(ID, _ModelNo,  _GTIN ) 
         VALUES(@IDH, N'Pohovka DUO',  N'08591234560023') 

if exists(Select * From TabDokladyZbozi_EXT Where ID=@IDH) 
  Update TabDokladyZbozi_EXT Set _ModelNoPcs=2 
    where ID=@IDH  
else 
  INSERT INTO TabDokladyZbozi_EXT(ID, _ModelNoPcs) 
         VALUES(@IDH, 2) 

if exists(Select * From TabDokladyZbozi_EXT Where ID=@IDH) 
  Update TabDokladyZbozi_EXT Set _ProductGrp=N'SEATING' 
    where ID=@IDH  
else 
  INSERT INTO TabDokladyZbozi_EXT(ID, _ProductGrp) 
         VALUES(@IDH, N'SEATING') 

END Try 
BEGIN CATCH 
 SET @Ret=4 GOTO CHYBA 
END CATCH 

Declare  @DruhMeny nvarchar(3), @Kurz numeric(19,6), @KurzEuro numeric(19,6), @JednotkaMeny numeric(19,6), @OsvobozenaPlneni int, @CisloZakazky nvarchar(15)
SELECT @OsvobozenaPlneni=DD.OsvobozenaPlneni, @CisloZakazky=isnull(DZ.CisloZakazky,''), 
       @DruhMeny=DZ.Mena, @Kurz=DZ.Kurz, @JednotkaMeny=DZ.JednotkaMeny, @KurzEuro=DZ.KurzEuro 
  FROM TabDokladyZbozi DZ 
  INNER JOIN TabDruhDokZbo DD ON (DD.RadaDokladu=DZ.radaDokladu AND DD.DruhPohybuZbo=DZ.DruhPohybuZbo) 
  WHERE DZ.ID=@IDH 

BEGIN Try 
 IF @KoDMeny='CZK' 
  SET @JCbezDaniKCP=120 
 ELSE 
  SET @JCbezDaniKCP=0 
Exec hp_InsertPolozkyOZ @IDENT=@IDP OUT, @IDDoklad=@IDH, @DruhPohybu=9, @CisloOrg=@CisOrg, @IDZboSklad=5, 
                   @Mena=@DruhMeny, @Kurz=@Kurz, @JednotkaMeny=@JednotkaMeny, @KurzEuro=@KurzEuro, @SazbaSD=0, @SazbaDPH=0, @ZakazanoDPH=@OsvobozenaPlneni, 
                   @VstupniCena=0, @Mnozstvi=4, @JCbezDaniKC=@JCbezDaniKCP, @VstupniCenaProPrepocet=0 
 IF (@@ERROR<>0) begin SET @Ret=2 GOTO CHYBA end 
END Try 
BEGIN CATCH 
 Set @Chyba=N'Chyba SQL číslo: '+ REPLACE(ERROR_MESSAGE(),N'|',N'') 
 SET @Ret=2 GOTO CHYBA 
END CATCH 
INSERT INTO #PomTab_ZK(ID)VALUES(@IDP) 
BEGIN Try 
 IF @KoDMeny='CZK' 
  UPDATE TabPohybyZbozi SET SlevaZboKmen=0, NastaveniSlev=4689  WHERE ID=@IDP
 ELSE 
  UPDATE TabPohybyZbozi SET SlevaZboKmen=0, NastaveniSlev=4689, VstupniCena=4, JCbezDaniVal=120  WHERE ID=@IDP
END Try 
BEGIN CATCH 
 SET @Ret=6 GOTO CHYBA 
END CATCH 

EXEC @Ret=sp_getapplock @Resource=N'TabKvazbyImp', @LockMode=N'Exclusive', @LockOwner=N'Transaction' 
IF @Ret<0 begin SET @Ret=5 GOTO CHYBA end 
SET @Ret=0 
delete TabKvazbyImp 
delete TabKvazbyImp_EXT 
 
DECLARE @RegCis NVARCHAR(30), @ProductGroupID INT 
IF NOT Exists(Select 1 From TabKmenZbozi KZ Where KZ.SkupZbo=N'C09' AND KZ.Nazev1=N'Pohovka DUO') 
  Begin 
    Declare @IDKVI INT 
    DECLARE @SkupZbo NVARCHAR(3) 
    DECLARE @AutoCislovani BIT 
    SET @SkupZbo = N'C09' 
    SET @RegCis = NULL 
    IF EXISTS(SELECT * FROM TabSkupinyZbozi WHERE SkupZbo = @SkupZbo AND Cislovat = 1) 
      BEGIN 
        EXEC dbo.hp_OZ_RegCislo_Autocislovanim @SkupZbo, @RegCis OUTPUT, @AutoCislovani OUTPUT, 1 
      END 
  End 
Else Select TOP 1 @RegCis=KZ.RegCis From TabKmenZbozi KZ Where KZ.SkupZbo=N'C09' AND KZ.Nazev1=N'Pohovka DUO' 

Insert Into TabKvazbyImp(Vyssi_SkupZbo,Vyssi_RegCis,Vyssi_Nazev1,Vyssi_Nazev2,Vyssi_MJEvidence, 
						 ZakazModif_Rada,mnozstvi,Nizsi_ID) 
	(Select N'C09', @RegCis, N'Pohovka DUO' /*modelOs2 z hlavičky XML*/, N'Pohovka DUO dvoumístná' /*cznazev z hlavicky XML*/, N'ks' /*Konstanta z INI*/, 
			N'TPV' /*Konstanta z INI*/, CONVERT(numeric(19,6),3)/2 /*mnozstvi z položky XML*/, KZN.ID 
		From TabKmenZbozi KZN 
		Where KZN.ID=(Select SS.IDKmenZbozi From TabStavSkladu SS Where SS.ID=2 /*karta z položek XML*/) 
	 ) 
Select @IDKVI=SCOPE_IDENTITY(), @ProductGroupID=Null 
Select TOP 1 @ProductGroupID=P.ID From GTABProductGroup P Where P.ProductGroupCode=N'SEATING' AND P.Aktivni=1 
Insert Into TabKvazbyImp_EXT(ID,_Vyssi_NazevAnglicky,_Vyssi_ProductGroupID,_Vyssi_GTIN) 
                      Values(@IDKVI, N'Sofa DUO two-seater' /*engnazev z hlavicky XML*/, @ProductGroupID /*ProductGroup z hlavicky XML*/, N'08591234560023' /*GTIN z hlavicky XML*/) 

Insert Into TabKvazbyImp(Vyssi_SkupZbo,Vyssi_RegCis,Vyssi_Nazev1,Vyssi_Nazev2,Vyssi_MJEvidence, 
						 ZakazModif_Rada,mnozstvi,Nizsi_ID) 
	(Select N'C09', @RegCis, N'Pohovka DUO' /*modelOs2 z hlavičky XML*/, N'Pohovka DUO dvoumístná' /*cznazev z hlavicky XML*/, N'ks' /*Konstanta z INI*/, 
			N'TPV' /*Konstanta z INI*/, CONVERT(numeric(19,6),2)/2 /*mnozstvi z položky XML*/, KZN.ID 
		From TabKmenZbozi KZN 
		Where KZN.ID=(Select SS.IDKmenZbozi From TabStavSkladu SS Where SS.ID=3 /*karta z položek XML*/) 
	 ) 
Select @IDKVI=SCOPE_IDENTITY(), @ProductGroupID=Null 
Select TOP 1 @ProductGroupID=P.ID From GTABProductGroup P Where P.ProductGroupCode=N'SEATING' AND P.Aktivni=1 
Insert Into TabKvazbyImp_EXT(ID,_Vyssi_NazevAnglicky,_Vyssi_ProductGroupID,_Vyssi_GTIN) 
                      Values(@IDKVI, N'Sofa DUO two-seater' /*engnazev z hlavicky XML*/, @ProductGroupID /*ProductGroup z hlavicky XML*/, N'08591234560023' /*GTIN z hlavicky XML*/) 

Insert Into TabKvazbyImp(Vyssi_SkupZbo,Vyssi_RegCis,Vyssi_Nazev1,Vyssi_Nazev2,Vyssi_MJEvidence, 
						 ZakazModif_Rada,mnozstvi,Nizsi_ID) 
	(Select N'C09', @RegCis, N'Pohovka DUO' /*modelOs2 z hlavičky XML*/, N'Pohovka DUO dvoumístná' /*cznazev z hlavicky XML*/, N'ks' /*Konstanta z INI*/, 
			N'TPV' /*Konstanta z INI*/, CONVERT(numeric(19,6),1)/2 /*mnozstvi z položky XML*/, KZN.ID 
		From TabKmenZbozi KZN 
		Where KZN.ID=(Select SS.IDKmenZbozi From TabStavSkladu SS Where SS.ID=4 /*karta z položek XML*/) 
	 ) 
Select @IDKVI=SCOPE_IDENTITY(), @ProductGroupID=Null 
Select TOP 1 @ProductGroupID=P.ID From GTABProductGroup P Where P.ProductGroupCode=N'SEATING' AND P.Aktivni=1 
Insert Into TabKvazbyImp_EXT(ID,_Vyssi_NazevAnglicky,_Vyssi_ProductGroupID,_Vyssi_GTIN) 
                      Values(@IDKVI, N'Sofa DUO two-seater' /*engnazev z hlavicky XML*/, @ProductGroupID /*ProductGroup z hlavicky XML*/, N'08591234560023' /*GTIN z hlavicky XML*/) 

Declare @IDZakazModif INT, @IDVyssi INT, @KodZM NVARCHAR(20) 
 
SELECT Distinct 
@IDZakazModif=KV.IDZakazModif, @IDVyssi=KV.vyssi 
FROM TabKvazby KV 
WHERE 
(KV.vyssi in (Select KZ.ID From TabKmenZbozi KZ Where KZ.SkupZbo=N'C09' AND KZ.Nazev1=N'Pohovka DUO') AND 
 ISNULL(KV.IDZakazModif,0) in (Select ZM.ID FROM TabZakazModif ZM Where ZM.Rada=N'TPV') AND KV.IDVarianta is null AND 
 STUFF(( 
   Select N', '+CONVERT(NVARCHAR,KZN_P.ID)+N'/'+CONVERT(NVARCHAR,KV_P.mnozstvi) AS [text()] 
     FROM TabKvazby KV_P 
     LEFT OUTER JOIN TabKmenZbozi KZN_P ON KV_P.nizsi=KZN_P.ID 
     WHERE(KV_P.vyssi = KV.vyssi AND 
			      ISNULL(KV_P.IDZakazModif,0)=ISNULL(KV.IDZakazModif,0) AND 
			      KV_P.IDVarianta is null ) 
	    Order by KZN_P.ID, KV_P.mnozstvi 
     For XML PATH ('') 
   ), 1, 2, '' ) 
 = 
 STUFF(( 
   Select N', '+CONVERT(NVARCHAR,KVI.Nizsi_ID)+N'/'+CONVERT(NVARCHAR,KVI.mnozstvi) AS [text()] 
     FROM TabKvazbyImp KVI 
	    Order by KVI.Nizsi_ID, KVI.mnozstvi 
     For XML PATH ('') 
   ), 1, 2, '' ) 
   ) 
 Group by KV.IDZakazModif, KV.vyssi 

if @IDZakazModif is null AND @IDVyssi is null 
  Begin 
    Select TOP 1 @KodZM= RIGHT('000'+Convert(NVARCHAR,CONVERT(int,SUBSTRING(ZM.Kod,Len(ZM.Kod)-2,3))+1),3) 
      From TabZakazModif ZM 
      Inner Join TabZakazModifDilce ZD ON ZD.IDZakazModif=ZM.ID 
      Inner Join TabKmenZbozi KZ ON KZ.ID=ZD.IDKmenZbozi 
      Where ZM.Rada=N'TPV' AND KZ.SkupZbo=N'C09' AND KZ.RegCis=@RegCis Order By ZM.Kod DESC 
    If @KodZM is null Select @KodZM=N'001' 
    Update TabKvazbyImp SET Vyssi_Hmotnost=(Select SUM(KZ.Hmotnost*V.mnozstvi) From TabKvazbyImp V Inner Join TabKmenZbozi KZ ON KZ.ID=V.Nizsi_ID), ZakazModif_Kod=@KodZM 
    EXEC @Ret=hp_KVazbyImport 0, N'C09', @RegCis, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, @KodZM, 0, 1, 0, 0 
    IF (@@ERROR<>0)OR(@Ret=1) begin SET @Ret=5 GOTO CHYBA end 
 
  End 

 
SELECT Distinct 
@IDZakazModif=KV.IDZakazModif, @IDVyssi=KV.vyssi 
FROM TabKvazby KV 
WHERE 
(KV.vyssi in (Select KZ.ID From TabKmenZbozi KZ Where KZ.SkupZbo=N'C09' AND KZ.Nazev1=N'Pohovka DUO') AND 
 ISNULL(KV.IDZakazModif,0) in (Select ZM.ID FROM TabZakazModif ZM Where ZM.Rada=N'TPV' AND ZM.Kod=@KodZM) AND KV.IDVarianta is null )
 Group by KV.IDZakazModif, KV.vyssi 
Update TabKmenZbozi SET CelniNomenklatura=N'94029000' Where ID=@IDVyssi 

Declare @IDSS INT 
Select @IDSS=SS.ID From TabStavSkladu SS Where SS.IDSklad=N'001' AND SS.IDKmenZbozi=@IDVyssi 
IF @IDSS IS NULL 
  BEGIN 
    INSERT INTO TabStavSkladu(IDKmenZbozi, IDSklad) VALUES(@IDVyssi, N'001') 
    SET @IDSS=SCOPE_IDENTITY() 
  END 
BEGIN Try 
 IF @KoDMeny='CZK' 
  SET @JCbezDaniKCP=30 
 ELSE 
  SET @JCbezDaniKCP=0 
Exec hp_InsertPolozkyOZ @IDENT=@IDP OUT, @IDDoklad=@IDH, @DruhPohybu=9, @CisloOrg=@CisOrg, @IDZboSklad=@IDSS, 
                   @Mena=@DruhMeny, @Kurz=@Kurz, @JednotkaMeny=@JednotkaMeny, @KurzEuro=@KurzEuro, @SazbaSD=0, @SazbaDPH=0, @ZakazanoDPH=@OsvobozenaPlneni, 
                   @VstupniCena=0, @Mnozstvi=2, @JCbezDaniKC=@JCbezDaniKCP, @VstupniCenaProPrepocet=0 
 IF (@@ERROR<>0) begin SET @Ret=2 GOTO CHYBA end 
END Try 
BEGIN CATCH 
 Set @Chyba=N'Chyba SQL číslo: '+ REPLACE(ERROR_MESSAGE(),N'|',N'') 
 SET @Ret=2 GOTO CHYBA 
END CATCH 
INSERT INTO #PomTab_ZK(ID)VALUES(@IDP) 
BEGIN Try 
 IF @KoDMeny='CZK' 
  UPDATE TabPohybyZbozi SET NastaveniSlev=4689, JCbezDaniKC=60, IDZakazModif=@IDZakazModif, SlevaZboKmen=10  WHERE ID=@IDP 
 ELSE 
  UPDATE TabPohybyZbozi SET NastaveniSlev=4689, VstupniCena=4, JCbezDaniVal=60, 
                            IDZakazModif=@IDZakazModif, SlevaZboKmen=10  WHERE ID=@IDP
END Try 
BEGIN CATCH 
 SET @Ret=6 GOTO CHYBA 
END CATCH 

delete TabKvazbyImp 
delete TabKvazbyImp_EXT 

BEGIN Try 
Exec hp_VypCenOZPolozek_IDDokladu @IDDoklad=@IDH, @AktualizaceSlev=1  
 IF (@@ERROR<>0) begin SET @Ret=3 GOTO CHYBA end
END Try 
BEGIN CATCH 
 SET @Ret=3 GOTO CHYBA 
END CATCH 
IF @Ret > 0 ROLLBACK TRAN 
IF (OBJECT_ID(N'TempDB..#PomTab_ZK' ) IS NOT NULL) DROP TABLE #PomTab_ZK 
Select @Ret, @IDH, @CisloZakazky, @IDAdr 
RETURN 
CHYBA:
  if @Ret > 0 
    begin 
      Select @Ret, @Chyba 
      IF @@TRANCOUNT > 0 ROLLBACK TRAN 
      IF (OBJECT_ID(N'TempDB..#PomTab_ZK' ) IS NOT NULL) DROP TABLE #PomTab_ZK 
    end 
