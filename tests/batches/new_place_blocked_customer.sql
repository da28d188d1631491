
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

EXEC @Ret=sp_getapplock @Resource=N'TabCisOrg.CisloOrg', @LockMode=N'Exclusive', @LockOwner=N'Transaction' 
IF @Ret<0 begin SET @Ret=5 GOTO CHYBA end 
SET @Ret=0 
Select @CisOrg=(MAX(CisloOrg)+1) from TabCisOrg 
Select @ISOKodZ = ISOKod from TabZeme where ID=1
BEGIN Try 
INSERT INTO TabCisOrg(CisloOrg, NadrizenaOrg, Nazev, Ulice, PSC, Misto, IdZeme ) 
  VALUES(@CisOrg,103,N'Zablokovaný – sklad',N'Nádražní 3',N'301 00',N'Plzeň',@ISOKodZ) 
SET @IDOrganizace=SCOPE_IDENTITY() 
SET @IDAdr=CONVERT(NVARCHAR,@CisOrg)
END Try 
BEGIN CATCH 
 SET @Ret=5 GOTO CHYBA 
END CATCH 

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
Exec hp_InsertHlavickyOZ @IDENT=@IDH OUT,@Sklad=N'001',@DruhPohybu=9,@RadaDokladu=N'100',@Mena=@KoDMeny,@CisloOrg=103 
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

Update TabDokladyZbozi set NavaznaObjednavka=N'KLM-1007' where ID=@IDH  

Update TabDokladyZbozi set KontaktZam=@IDZam where ID=@IDH  

Update TabDokladyZbozi set KontaktOsoba=@IDKOs where ID=@IDH  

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
  SET @JCbezDaniKCP=389.5 
 ELSE 
  SET @JCbezDaniKCP=0 
Exec hp_InsertPolozkyOZ @IDENT=@IDP OUT, @IDDoklad=@IDH, @DruhPohybu=9, @CisloOrg=@CisOrg, @IDZboSklad=1, 
                   @Mena=@DruhMeny, @Kurz=@Kurz, @JednotkaMeny=@JednotkaMeny, @KurzEuro=@KurzEuro, @SazbaSD=0, @SazbaDPH=0, @ZakazanoDPH=@OsvobozenaPlneni, 
                   @VstupniCena=0, @Mnozstvi=1, @JCbezDaniKC=@JCbezDaniKCP, @VstupniCenaProPrepocet=0 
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
  UPDATE TabPohybyZbozi SET SlevaZboKmen=0, NastaveniSlev=4689, VstupniCena=4, JCbezDaniVal=389.5  WHERE ID=@IDP
END Try 
BEGIN CATCH 
 SET @Ret=6 GOTO CHYBA 
END CATCH 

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
